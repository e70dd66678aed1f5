// Inputs made to take the machine: devices and pipes where a recipe or a table belongs, and
// small files that unpack or expand to gigabytes. Each ends quickly in a message.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Pipeline.h"
#include "RecipeFixtures.h"
#include "ToolRun.h"
#include "support/AddressSpaceLimit.h"

namespace veltrane::cli {
namespace {

class HostileInputs : public testing::RecipeTest {
protected:
    // Runs the tool; the exit code, with what it printed on stderr in `said`.
    int run(const std::vector<std::string>& args, std::string& said) {
        const testing::ToolRun r = testing::runTool(args);
        said = r.err;
        return r.status;
    }
};

// A zip of one deflated member: `head`, then `repeats` copies of `block`, then `tail`. Each copy
// of the block follows a full flush, which leaves nothing of what came before in the
// compressor, so it deflates to the same bytes every time: a member of a gigabyte is written in
// a moment, from one deflated copy.
void writeRepeatingZip(const std::string& path, const std::string& name, const std::string& head,
                       const std::string& block, std::size_t repeats, const std::string& tail) {
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    const auto deflated = [&](const std::string& in, int flush) {
        std::string out(deflateBound(&z, static_cast<uLong>(in.size())) + 64, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, flush);
        out.resize(out.size() - z.avail_out);
        return out;
    };
    const std::string packedHead = deflated(head, Z_FULL_FLUSH);
    const std::string packedBlock = deflated(block, Z_FULL_FLUSH);
    ASSERT_EQ(deflated(block, Z_FULL_FLUSH), packedBlock);
    const std::string packedTail = deflated(tail, Z_FINISH);
    deflateEnd(&z);
    uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(head.data()), static_cast<uInt>(head.size()));
    const uLong blockCrc =
        crc32(0, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(block.size()));
    for (std::size_t k = 0; k < repeats; ++k)
        crc = crc32_combine(crc, blockCrc, static_cast<z_off_t>(block.size()));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(tail.data()), static_cast<uInt>(tail.size()));
    const std::uint64_t packed =
        packedHead.size() + repeats * packedBlock.size() + packedTail.size();
    const std::uint64_t size = head.size() + repeats * block.size() + tail.size();
    ASSERT_LT(size, std::uint64_t{1} << 32);  // no zip64 fields needed
    std::ofstream out(path, std::ios::binary);
    const auto le = [&](std::uint64_t v, int bytes) {
        for (int k = 0; k < bytes; ++k) out.put(static_cast<char>((v >> (8 * k)) & 0xff));
    };
    const auto fields = [&] {  // version, flags, deflate, time, date, crc, sizes, name, extra
        le(20, 2), le(0, 2), le(8, 2), le(0, 2), le(0x21, 2), le(crc, 4), le(packed, 4);
        le(size, 4), le(name.size(), 2), le(0, 2);
    };
    le(0x04034b50, 4), fields(), out << name << packedHead;
    for (std::size_t k = 0; k < repeats; ++k) out << packedBlock;
    out << packedTail;
    const std::uint64_t directory = static_cast<std::uint64_t>(out.tellp());
    le(0x02014b50, 4), le(20, 2), fields(), le(0, 2), le(0, 2), le(0, 2), le(0, 4), le(0, 4);
    out << name;
    const std::uint64_t directorySize = static_cast<std::uint64_t>(out.tellp()) - directory;
    le(0x06054b50, 4), le(0, 2), le(0, 2), le(1, 2), le(1, 2), le(directorySize, 4);
    le(directory, 4), le(0, 2);
}

// The address space the process maps now (VmSize).
rlim_t mappedBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) return rlim_t{std::stoull(line.substr(7))} << 10;
    return 0;
}

// /dev/zero read as a recipe or a table never ends; a pipe with no writer is waited on for
// ever: both are refused before they are read.
TEST_F(HostileInputs, ADeviceOrAPipeIsNoRecipeOrTable) {
    const std::string zero = file("zero");
    ASSERT_EQ(::mknod(zero.c_str(), S_IFCHR | 0666, makedev(1, 5)), 0) << "needs root";
    const std::string pipe = file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const std::string data = writeCohort("cohort.csv");
    const std::string big = file("big.recipe");
    testing::writeBytes(big, std::string(1100000, '#'));
    const struct {
        std::vector<std::string> args;
        int code;
        std::string said;
    } cases[] = {
        {{"--recipe", zero},
         kExitUsage,
         "Cannot read recipe " + zero + ": it is not a regular file\n"},
        {{"--recipe", pipe},
         kExitUsage,
         "Cannot read recipe " + pipe + ": it is not a regular file\n"},
        {{"--recipe", big},
         kExitUsage,
         "Cannot read recipe " + big + ": it is larger than 1 MB, the limit for a recipe\n"},
        {{"import-file", zero},
         kExitStepFailed,
         "import-file: Error reading file zero: it is not a regular file\n"},
        {{"import-file", pipe},
         kExitStepFailed,
         "import-file: Error reading file pipe: it is not a regular file\n"},
        {{"import-file", data, "import-average", zero},
         kExitStepFailed,
         "import-average: Error reading file " + zero + ": it is not a regular file\n"},
    };
    for (const auto& c : cases) {
        std::string said;
        EXPECT_EQ(run(c.args, said), c.code) << c.args.back();
        EXPECT_EQ(said, c.said);
    }
}

// Small files that claim or unpack to gigabytes end in a message, with 2 GB of address space
// for the import (a run that needs more dies of it) and well within the minute the test waits.
TEST_F(HostileInputs, SmallBombsEndInAMessageUnderTwoGigabytes) {
    const std::string a = file("a.csv"), b = file("b.csv");
    testing::writeBytes(a, "x,A\n1,1\n2,2\n2000000000,3\n");
    testing::writeBytes(b, "x,B\n1.5,1\n2.5,2\n3.5,3\n");
    // An mzML whose one attribute is 16 MB of the same letter: 16 KB packed.
    const std::string attribute = file("attr.mzML.gz");
    {
        gzFile out = gzopen(attribute.c_str(), "wb9");
        const std::string head = "<?xml version=\"1.0\"?><mzML><run><spectrumList><spectrum id=\"";
        gzwrite(out, head.data(), static_cast<unsigned>(head.size()));
        const std::string block(1 << 20, 'a');
        for (int k = 0; k < 16; ++k)
            gzwrite(out, block.data(), static_cast<unsigned>(block.size()));
        gzwrite(out, "\"/></spectrumList></run></mzML>", 30);
        gzclose(out);
    }
    // The limits of what is held: an imzML's binary data from an archive (600 MB), one XML
    // text (300 MB of base64), a flex acqus from an archive (17 MB), an average file's line
    // (2 MB).
    const std::string mb(std::size_t{1} << 20, 'A');
    const std::string binary = file("binary.zip");
    writeRepeatingZip(binary, "run.ibd", "", mb, 600, "");
    const std::string longText = file("text.zip");
    writeRepeatingZip(longText, "text.mzML",
                      "<?xml version=\"1.0\"?><mzML><run><spectrumList count=\"1\"><spectrum "
                      "index=\"0\" id=\"s\" defaultArrayLength=\"3\"><binaryDataArrayList "
                      "count=\"1\"><binaryDataArray><binary>",
                      mb, 300,
                      "</binary></binaryDataArray></binaryDataArrayList></spectrum>"
                      "</spectrumList></run></mzML>");
    const std::string acqus = file("acqus.zip");
    writeRepeatingZip(acqus, "run/acqus", "##TITLE= ", mb, 17, "\n");
    const std::string average = file("average.csv");
    testing::writeBytes(average, "Avg,3\n1," + std::string(std::size_t{2} << 20, '5') + "\n");
    const struct {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"import-file", a, "import-file", "--reconcile", "grid", b},
         "The grid would hold more than 10000000 points (the limit)"},
        {{"import-file", binary},
         "Error reading file binary.zip: run.ibd unpacks to more than 512 MB, the limit for a "
         "file held from an archive"},
        {{"import-file", longText},
         "Error reading file text.zip: text.mzML: a text in it is longer than 256 MB, the limit"},
        {{"import-file", acqus},
         "Error reading file acqus.zip: run/acqus is far too large for acquisition parameters"},
        // 275 bytes of bzip2 that unpack to a table of 200 MB (see bombs/README.md).
        {{"import-file", std::string(VELTRANE_SOURCE_DIR) + "/tests/cli/bombs/comments.csv.bz2"},
         "Error reading file comments.csv.bz2: its tables unpack to more than 1100 times its own "
         "size, the limit (at comments.csv)"},
        // 341 bytes of bzip2 declaring a member of 200 MB, which the walk would unpack to pass.
        {{"import-file", std::string(VELTRANE_SOURCE_DIR) + "/tests/cli/bombs/declared.tar.bz2"},
         "Error reading file declared.tar.bz2: its files unpack to more than 1100 times its own "
         "size, the limit (at packed.zip)"},
        {{"import-file", a, "import-average", average},
         "import-average: Error reading file " + average +
             ": it holds a line longer than 1 MB, the limit"},
        {{"import-file", attribute},
         "Error reading file attr.mzML.gz: attr.mzML: an element's attributes are longer than 1 "
         "MB, the limit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const std::string said = file("said.txt");
        const pid_t child = ::fork();
        if (child == 0) {
            // 2 GB beyond what the test process already maps: the thread stacks and heaps of
            // the tests run before this one are no part of the import.
            veltrane::testing::limitAddressSpace(mappedBytes() + (rlim_t{2} << 30));
            ::alarm(60);
            std::string text;
            const int code = run(c.args, text);
            testing::writeBytes(said, text);
            ::_exit(code);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), kExitStepFailed);
        EXPECT_NE(testing::readBytes(said).find(c.said), std::string::npos)
            << testing::readBytes(said);
    }
}

// A zip member that unpacks to more than the whole address space the import may have is read
// from the archive as the table reader goes, not held: its table of four rows (below a header,
// between comment lines of 1 MB) imports. Held, it was refused at 512 MB.
TEST_F(HostileInputs, AZipMemberLargerThanTheMemoryAllowedIsStreamed) {
    const std::string zip = file("big.zip");
    writeRepeatingZip(zip, "big.csv", "m/z,A\n1,1\n2,2\n3,3\n",
                      "#" + std::string((std::size_t{1} << 20) - 2, ' ') + "\n", 1100, "4,4\n");
    ASSERT_LT(std::filesystem::file_size(zip), std::uintmax_t{2} << 20);
    const std::string said = file("said.txt");
    const pid_t child = ::fork();
    if (child == 0) {
        // 512 MB beyond what the process already maps (thread stacks and heaps of the tests
        // before this one count there).
        veltrane::testing::limitAddressSpace(mappedBytes() + (rlim_t{512} << 20));
        ::alarm(60);
        std::ostringstream out, err;
        CliSession session(out, err);
        const int code =
            runPipeline({"import-file", zip, "export-single", file("out.csv")}, out, err, session);
        veltrane::testing::writeBytes(said, err.str());
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), kExitOk) << testing::readBytes(said);
    EXPECT_EQ(testing::readBytes(file("out.csv")), "m/z,big\r\n1,1\r\n2,2\r\n3,3\r\n4,4\r\n");
}

}  // namespace
}  // namespace veltrane::cli
