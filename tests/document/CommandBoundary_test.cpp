// One exception boundary per command: a throw inside a command ends it with a message (none
// for a cancel), puts the data and settings back as they were, and the document goes on.

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "DocFixture.h"
#include "data/Progress.h"
#include "document/dialogs/PafftParams.h"

namespace veltrane::testing {
namespace {

// Throws `E` at the first step of a long operation.
template <typename E>
class ThrowingBar final : public IProgressBar {
public:
    void create(const std::string&, int) override {}
    void step() override { throw E{}; }
    void setCaption(const std::string&) override {}
    void clear() override {}
};

class CommandBoundary : public DocFixture {
protected:
    void SetUp() override {
        std::vector<double> x;
        std::vector<std::vector<double>> rows(4);
        for (int i = 0; i < 120; ++i) {
            x.push_back(100.0 + i);
            for (std::size_t s = 0; s < rows.size(); ++s) {
                const double d = (i - 50.0 - static_cast<double>(s)) / 3.0;
                rows[s].push_back(5.0 + 100.0 * std::exp(-0.5 * d * d) + static_cast<double>(s));
            }
        }
        load(x, rows);
        run(kCmdGenerateAverage);
        before = copyOf();
    }

    struct State {
        std::vector<std::vector<double>> spectra;
        std::vector<double> average;
        std::vector<double> axis;
    };
    State copyOf() const {
        State s;
        for (const auto& sp : doc.set.spectra) s.spectra.push_back(sp.intensities);
        s.average = doc.set.average.intensities;
        s.axis = doc.set.xAxis;
        return s;
    }
    void expectUnchanged() const {
        const State now = copyOf();
        EXPECT_EQ(now.spectra, before.spectra);
        EXPECT_EQ(now.average, before.average);
        EXPECT_EQ(now.axis, before.axis);
    }
    // PAFFT on spectrum 2 as the reference with root compression: the run swaps the average
    // for the reference and compresses every spectrum while it works.
    void fillPafft() {
        user.fillDialog<PafftParams>([](PafftParams& d) {
            d.reference = 2;
            d.scale = 2.0f;
            d.minSegmentSize = 20;
            d.maxShift = 5;
        });
    }

    State before;
};

TEST_F(CommandBoundary, OutOfMemoryInASegmentAlignmentRestoresTheSetAndSaysSo) {
    ThrowingBar<std::bad_alloc> bar;
    doc.set.setProgressBar(&bar);
    doc.setModified(false);
    fillPafft();
    run(kCmdAlignPafft);
    doc.set.setProgressBar(nullptr);

    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].text.rfind("Not enough memory to run \"", 0), 0u)
        << user.messages[0].text;
    EXPECT_EQ(user.messages[0].kind, MessageKind::Error);
    expectUnchanged();
    EXPECT_FALSE(doc.isModified());
    EXPECT_FALSE(doc.settings.peaksPicked);

    // The document goes on: the same command now runs to its end.
    fillPafft();
    run(kCmdAlignPafft);
    EXPECT_EQ(user.messages.size(), 1u);
    EXPECT_TRUE(doc.isModified());
}

TEST_F(CommandBoundary, ACancelRestoresSilently) {
    ThrowingBar<OperationCancelled> bar;
    doc.set.setProgressBar(&bar);
    fillPafft();
    run(kCmdAlignPafft);
    doc.set.setProgressBar(nullptr);
    EXPECT_TRUE(user.messages.empty());
    expectUnchanged();
}

TEST_F(CommandBoundary, AnyOtherExceptionGivesItsCauseAndPutsTheSettingsBack) {
    doc.commands().setHandler(kCmdScale, [](CVeltraneDoc& d) {
        d.settings.baselineWindow = 3;
        d.set.recordSnapshot(kProcessScale);
        d.set.spectra[0].intensities.assign(d.set.xAxis.size(), -1.0);
        throw std::runtime_error("disk went away");
    });
    const int window = doc.settings.baselineWindow;
    run(kCmdScale);
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_NE(user.messages[0].text.find("disk went away"), std::string::npos);
    EXPECT_EQ(doc.settings.baselineWindow, window);
    expectUnchanged();
}

}  // namespace
}  // namespace veltrane::testing
