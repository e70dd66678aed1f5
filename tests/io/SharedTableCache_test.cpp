// SharedTableCache: a table converted by several processes, each parsing only a share of its
// lines, gives parts that load exactly as the matching range of the one process's cache, and
// any table the shares cannot be sure to read as the whole read does is left to that one
// process. The processes are played in turn here, in the order a run takes them.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ImportTestSupport.h"
#include "support/FileBytes.h"
#include "io/TextImport.h"

namespace veltrane {
namespace {

using testing::ScratchFolder;

// `rows` rows of `n` spectra with distinct values; x restarts (decreases) before each row
// listed in `restarts`.
std::string makeTable(std::size_t n, std::size_t rows, const std::vector<std::size_t>& restarts,
                      bool header, const char* eol) {
    std::string text;
    if (header) {
        text += "mz";
        for (std::size_t k = 0; k < n; ++k) text += ",s" + std::to_string(k);
        text += eol;
    }
    double x = 1000.0;
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t at : restarts)
            if (r == at) x -= 500.0;
        x += 0.25;
        text += std::to_string(x);
        for (std::size_t k = 0; k < n; ++k)
            text += "," + std::to_string(static_cast<double>(r * 7 + k * 1000) / 8.0);
        text += eol;
    }
    return text;
}

// Rows of one length, so the shares' cuts fall on known rows: with 1 + 4m rows, the second of two
// shares (and the third of four) starts at row 1 + 2m, where x decreases.
std::string fixedWidthTable(std::size_t m) {
    std::string text = "x,a,b\n";
    char line[64];
    for (std::size_t r = 0; r < 1 + 4 * m; ++r) {
        const double x = r < 1 + 2 * m ? 5000.0 + static_cast<double>(r)
                                       : 1000.0 + static_cast<double>(r);
        std::snprintf(line, sizeof line, "%09.2f,%07.1f,%07.1f\n", x, static_cast<double>(r),
                      static_cast<double>(3 * r));
        text += line;
    }
    return text;
}

struct SharedCase {
    const char* what;
    std::string text;
    bool shared;  // the shares can convert it (else it is left to one process)
};

// The shares of one conversion, played one after the other.
struct Conversion {
    std::vector<std::unique_ptr<SharedTableCache>> shares;
    std::vector<std::string> parts;
    bool planned = true;
};

Conversion convert(ScratchFolder& dir, const std::string& text, std::size_t count,
                   const std::string& tag) {
    Conversion c;
    std::vector<double> summaries;
    for (std::size_t s = 0; s < count; ++s) {
        const std::string name = tag + "-" + std::to_string(s);
        c.shares.push_back(std::make_unique<SharedTableCache>(text, dir.path(name + ".cache"),
                                                              dir.path(name)));
        c.shares.back()->parse(s, count);
        const std::vector<double> mine = c.shares.back()->summary();
        summaries.insert(summaries.end(), mine.begin(), mine.end());
        c.parts.push_back(dir.path(name + ".part"));
    }
    for (auto& share : c.shares) {
        const bool planned = share->plan(summaries);
        if (&share != &c.shares.front()) {
            EXPECT_EQ(planned, c.planned) << "every share agrees";
        }
        c.planned = planned;
    }
    if (!c.planned) return c;
    for (std::size_t s = 0; s < count; ++s)
        EXPECT_EQ(c.shares[s]->create(c.parts[s]), kImportDone);
    for (auto& share : c.shares) EXPECT_EQ(share->write(c.parts), kImportDone);
    return c;
}

void expectSameSpectra(const SpectrumSet& got, const SpectrumSet& expected, const std::string& at) {
    EXPECT_EQ(got.xAxis, expected.xAxis) << at;
    ASSERT_EQ(got.spectra.size(), expected.spectra.size()) << at;
    for (std::size_t k = 0; k < got.spectra.size(); ++k) {
        EXPECT_EQ(got.spectra[k].name, expected.spectra[k].name) << at << " spectrum " << k;
        EXPECT_EQ(got.spectra[k].intensities, expected.spectra[k].intensities)
            << at << " spectrum " << k;
    }
}

TEST(SharedTableCache, PartsLoadAsTheWholeCacheAndEachShareReadsOnlyItsLines) {
    const std::vector<SharedCase> cases = {
        {"a named table, CR LF", makeTable(7, 300, {}, true, "\r\n"), true},
        {"an unnamed table", makeTable(5, 240, {}, false, "\n"), true},
        {"a byte order mark", "\xEF\xBB\xBF" + makeTable(3, 100, {}, true, "\n"), true},
        // A decreasing x starts the table over: early, in the middle, on the last row but one,
        // and on the first row of a share.
        {"restarts", makeTable(4, 400, {3, 200, 398}, true, "\n"), true},
        {"a restart on a share's first row", fixedWidthTable(50), true},
        {"lines that are no rows", "x,a,b\n1,1,2\n2,3,4\n\ntext\n3,5,6\n4,7,8\n5,9,10\n", true},
        {"fewer rows than shares", "x,a,b,c\n1,1,2,3\n2,4,5,6\n3,7,8,9\n", true},
        {"fewer spectra than shares", makeTable(2, 50, {}, true, "\n"), true},
        {"a row lacking cells", "x,a,b\n1,1,2\n2,3\n3,5,6\n4,7,8\n5,9,10\n6,1,1\n", false},
        {"a cell that is no number", "x,a,b\n1,1,2\n2,3,4\n3,5,6\n4,7,8x\n5,9,10\n6,1,1\n", false},
        {"one row", "x,a,b\n1,1,2\n", false},
        {"no table", "just some words\n", false},
    };
    for (const SharedCase& c : cases) {
        ScratchFolder dir;
        const std::string text = dir.write("table.csv", c.text);
        const std::string whole = dir.path("whole.cache");
        const bool convertible = writeTableCache(text, whole) == kImportDone;
        for (std::size_t count = 1; count <= 5; ++count) {
            const std::string at = std::string(c.what) + ", " + std::to_string(count) + " shares";
            Conversion conv = convert(dir, text, count, "c" + std::to_string(count));
            ASSERT_EQ(conv.planned, c.shared) << at;
            if (!conv.planned) continue;
            ASSERT_TRUE(convertible) << at;
            // The shares tile the text after the byte order mark, each read once.
            const std::uint64_t size = c.text.size();
            const std::uint64_t bom = c.text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
            EXPECT_EQ(conv.shares.front()->from(), bom) << at;
            EXPECT_EQ(conv.shares.back()->to(), size) << at;
            for (std::size_t s = 0; s < count; ++s) {
                const SharedTableCache& share = *conv.shares[s];
                EXPECT_EQ(share.bytesParsed(), share.to() - share.from()) << at << " share " << s;
                if (s + 1 < count) {
                    EXPECT_EQ(share.to(), conv.shares[s + 1]->from()) << at;
                }
                // About an equal share of the bytes: a line more at most.
                EXPECT_LE(share.to() - share.from(), size / count + 400) << at << " share " << s;
            }
            // One share writes the whole cache's bytes.
            if (count == 1) {
                EXPECT_EQ(testing::readBytes(conv.parts[0]), testing::readBytes(whole)) << at;
            }
            const std::size_t n = conv.shares.front()->spectra();
            ASSERT_EQ(tableCacheSpectra(whole), static_cast<std::int64_t>(n)) << at;
            for (std::size_t p = 0; p < count; ++p) {
                const std::size_t first = conv.shares.front()->firstSpectrumOf(p);
                const std::size_t end = conv.shares.front()->firstSpectrumOf(p + 1);
                if (first == end) {
                    EXPECT_FALSE(std::filesystem::exists(conv.parts[p])) << at;
                    continue;
                }
                const std::string slice = dir.path("part.slice"), wholeSlice = dir.path("w.slice");
                ASSERT_TRUE(writeTableSlice(slice, conv.parts[p], 0, end - first, text, first, n));
                ASSERT_TRUE(writeTableSlice(wholeSlice, whole, first, end, text));
                SpectrumSet fromPart, fromWhole;
                ASSERT_EQ(loadTableSlice(fromPart, slice, true), kImportDone) << at;
                ASSERT_EQ(loadTableSlice(fromWhole, wholeSlice, true), kImportDone) << at;
                expectSameSpectra(fromPart, fromWhole, at + ", part " + std::to_string(p));
            }
        }
    }
}

// A part that is not there when the shares write (processes that do not see one folder) is said
// as such, not taken for a full disk.
TEST(SharedTableCache, AMissingPartIsToldApart) {
    ScratchFolder dir;
    const std::string text = dir.write("table.csv", makeTable(4, 60, {}, true, "\n"));
    SharedTableCache first(text, dir.path("a.cache"), dir.path("a"));
    SharedTableCache second(text, dir.path("b.cache"), dir.path("b"));
    first.parse(0, 2);
    second.parse(1, 2);
    std::vector<double> summaries = first.summary();
    const std::vector<double> more = second.summary();
    summaries.insert(summaries.end(), more.begin(), more.end());
    ASSERT_TRUE(first.plan(summaries));
    ASSERT_TRUE(second.plan(summaries));
    const std::vector<std::string> parts = {dir.path("p0"), dir.path("elsewhere/p1")};
    ASSERT_EQ(first.create(parts[0]), kImportDone);
    EXPECT_EQ(first.write(parts), kImportCannotOpen);
}

}  // namespace
}  // namespace veltrane
