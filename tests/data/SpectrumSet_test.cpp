#include "data/SpectrumSet.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "support/ScratchFolder.h"

using namespace veltrane;

namespace {

Spectrum makeSpectrum(const std::string& name, std::vector<double> values) {
    Spectrum s;
    s.name = name;
    s.intensities = std::move(values);
    return s;
}

// Three spectra A, B, C on the axis 1, 2, 3, committed as loaded.
class SmallSet : public ::testing::Test {
protected:
    void SetUp() override {
        set.xAxis = {1.0, 2.0, 3.0};
        set.spectra = {makeSpectrum("A", {1, 2, 3}), makeSpectrum("B", {3, 4, 5}),
                       makeSpectrum("C", {5, 6, 7})};
        for (std::size_t i = 0; i < set.spectra.size(); ++i)
            set.spectra[i].position = static_cast<int>(i);
        set.rebindAxes();
        set.commitLoaded();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& s : set.spectra) out.push_back(s.name);
        return out;
    }
    SpectrumSet set;
};

TEST_F(SmallSet, IndexOfXFollowsTheGrid) {
    EXPECT_EQ(set.indexOfX(0.5), 0);
    EXPECT_EQ(set.indexOfX(1.0), 0);
    EXPECT_EQ(set.indexOfX(2.0), 1);
    EXPECT_EQ(set.indexOfX(2.5), 2);
    EXPECT_EQ(set.indexOfX(7.0), 2);
}

TEST_F(SmallSet, RemoveRenumbersAndUndoRestoresOrder) {
    ASSERT_TRUE(set.removeSpectrum(0));
    ASSERT_EQ(set.spectra.size(), 2u);
    EXPECT_EQ(set.spectra[0].position, 0);
    EXPECT_EQ(set.spectra[1].position, 1);
    EXPECT_EQ(set.undoProcess(), kProcessRemoveSpectrum);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(SmallSet, InvalidPositionsChangeNothing) {
    set.lastProcess = 99;
    EXPECT_FALSE(set.removeSpectrum(-1));
    EXPECT_FALSE(set.removeSpectrum(3));
    EXPECT_FALSE(set.moveSpectrum(0, 3));
    EXPECT_FALSE(set.moveSpectrum(-1, 0));
    EXPECT_EQ(set.spectra.size(), 3u);
    EXPECT_TRUE(set.previousSpectra.empty());
    EXPECT_EQ(set.lastProcess, 99);
}

TEST_F(SmallSet, MoveFirstToLast) {
    ASSERT_TRUE(set.moveSpectrum(0, 2));
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "C", "A"}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(set.spectra[static_cast<std::size_t>(i)].position, i);
}

TEST_F(SmallSet, UndoIsOneLevelAndRepeatable) {
    set.recordSnapshot(kProcessTic);
    set.spectra[0].intensities = {10, 20, 30};  // "normalised"
    set.recordSnapshot(kProcessSmooth);
    set.spectra[0].intensities = {11, 21, 31};  // "smoothed"
    EXPECT_EQ(set.undoProcess(), kProcessSmooth);
    EXPECT_EQ(set.spectra[0].intensities, (std::vector<double>{10, 20, 30}));
    set.undoProcess();
    EXPECT_EQ(set.spectra[0].intensities, (std::vector<double>{10, 20, 30}));
    set.undoAll();
    EXPECT_EQ(set.spectra[0].intensities, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(set.spectra[0].axis, &set.xAxis);
}

TEST_F(SmallSet, UndoAfterASecondImportDropsItsSpectra) {
    set.recordSnapshot(kProcessTic);
    set.spectra[0].intensities = {9, 9, 9};
    set.spectra.push_back(makeSpectrum("D", {0, 0, 0}));  // a second import
    set.commitLoaded();
    set.undoProcess();
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C"}));
    set.undoAll();
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(set.spectra[0].intensities, (std::vector<double>{9, 9, 9}));
}

TEST(SpectrumSet, MeanOfTwoSpectraFillsTheEmptyAverageStates) {
    SpectrumSet set;
    set.xAxis = {1, 2, 3};
    set.spectra = {makeSpectrum("a", {1, 2, 3}), makeSpectrum("b", {3, 4, 5})};
    EXPECT_EQ(set.computeMeanSpectrum(), (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(set.average.sourceCount, 2);
    EXPECT_EQ(set.average.axis, &set.xAxis);
    EXPECT_EQ(set.previousAverage.intensities, (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(set.loadedAverage.intensities, (std::vector<double>{2, 3, 4}));

    set.spectra[0].intensities = {5, 6, 7};
    set.spectra.push_back(makeSpectrum("c", {4, 5, 6}));
    set.computeMeanSpectrum();
    EXPECT_EQ(set.previousAverage.intensities, (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(set.previousAverage.sourceCount, 2);
    EXPECT_EQ(set.average.sourceCount, 3);
    EXPECT_EQ(set.loadedAverage.intensities, (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(set.average.intensities, (std::vector<double>{4, 5, 6}));
}

TEST(Spectrum, AssignmentKeepsTheTargetsCaches) {
    Spectrum source;
    source.name = "src";
    source.modelCurve = {1};
    source.correlations = {0.5};
    source.meanCorrelation = 0.5;
    source.peakGroups = {{0}};
    Spectrum copy(source);
    EXPECT_EQ(copy.modelCurve, source.modelCurve);
    EXPECT_EQ(copy.meanCorrelation, 0.5);

    Spectrum target;
    target.modelCurve = {7, 7};
    target.meanCorrelation = 0.25;
    target = source;
    EXPECT_EQ(target.name, "src");
    EXPECT_EQ(target.modelCurve, (std::vector<double>{7, 7}));
    EXPECT_TRUE(target.correlations.empty());
    EXPECT_TRUE(target.peakGroups.empty());
    EXPECT_EQ(target.meanCorrelation, 0.25);
}

// Against a model that copies everything, random runs of edits (with a snapshot and in place
// without one), snapshots, undos, reloads and insertions must give the same current and loaded
// states at every step.
// A folder of its own per test, removed at the end; the loaded state of a set goes there from
// the first byte.
class SpilledSet : public ::testing::Test {
protected:
    void spillAll(SpectrumSet& set) const {
        set.setLoadedSpill({.folder = folder.string(), .minimumBytes = 0});
    }
    // The open files of this process that lie in the folder (unlinked ones included), as
    // /proc/self/fd paths.
    std::vector<std::filesystem::path> filesInFolder() const {
        std::vector<std::filesystem::path> out;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            const auto target = std::filesystem::read_symlink(fd.path(), ec).string();
            if (!ec && target.rfind(folder.string() + "/", 0) == 0) out.push_back(fd.path());
        }
        return out;
    }
    int filesHeldInFolder() const { return static_cast<int>(filesInFolder().size()); }
    veltrane::testing::ScratchFolder scratch;
    const std::filesystem::path folder = scratch.path();
};

class SavedStates : public SpilledSet, public ::testing::WithParamInterface<bool> {};

TEST_P(SavedStates, MatchDeepCopiesThroughRandomRuns) {
    const bool onDisk = GetParam();
    using Values = std::vector<std::vector<double>>;
    auto valuesOf = [](const std::vector<Spectrum>& list) {
        Values v;
        for (const auto& s : list) v.push_back(s.intensities);
        return v;
    };
    std::mt19937 random(7);
    for (int run = 0; run < 200; ++run) {
        SpectrumSet set;
        if (onDisk) spillAll(set);
        set.xAxis = {1, 2, 3};
        set.spectra = {makeSpectrum("A", {1, 2, 3}), makeSpectrum("B", {4, 5, 6})};
        set.commitLoaded();
        ASSERT_EQ(set.loadedOnDisk(), onDisk);
        Values current = valuesOf(set.spectra), previous, loaded = current;
        double next = 10;
        for (int step = 0; step < 12; ++step) {
            switch (random() % 8) {
                case 0:  // an undoable edit in place
                case 1: {
                    set.recordSnapshot(kProcessSmooth);
                    previous = current;
                    const std::size_t k = random() % set.spectra.size();
                    set.spectra[k].intensities[random() % 3] = next;
                    current[k] = set.spectra[k].intensities;
                    next += 1;
                    break;
                }
                case 2:
                    if (!set.previousSpectra.empty()) {
                        set.undoProcess();
                        current = previous;
                    }
                    break;
                case 3:
                    set.undoAll();
                    current = loaded;
                    break;
                case 4:  // an import appends and commits
                    set.spectra.push_back(makeSpectrum("N", {next, next, next}));
                    next += 1;
                    set.commitLoaded();
                    current = valuesOf(set.spectra);
                    loaded = current;
                    break;
                case 5:  // a combined spectrum goes in front without a snapshot
                    set.spectra.insert(set.spectra.begin(), makeSpectrum("C", {next, 0, 0}));
                    set.spectra.front().axis = &set.xAxis;
                    next += 1;
                    current.insert(current.begin(), set.spectra.front().intensities);
                    break;
                case 6:
                    if (set.spectra.size() > 1 &&
                        set.removeSpectrum(static_cast<int>(random() % set.spectra.size()))) {
                        previous = current;
                        current = valuesOf(set.spectra);
                    }
                    break;
                case 7: {  // a sample's own smoothing: in place, no snapshot
                    const std::size_t k = random() % set.spectra.size();
                    set.spectra[k].intensities[random() % 3] = next;
                    current[k] = set.spectra[k].intensities;
                    next += 1;
                    break;
                }
            }
            ASSERT_EQ(valuesOf(set.spectra), current) << "run " << run << " step " << step;
            ASSERT_EQ(valuesOf(set.loadedState()), loaded) << "run " << run << " step " << step;
            for (const auto& s : set.spectra) ASSERT_EQ(s.axis, &set.xAxis);
        }
    }
    EXPECT_EQ(filesHeldInFolder(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

INSTANTIATE_TEST_SUITE_P(InMemoryAndOnDisk, SavedStates, ::testing::Bool());

// Every field comes back: the values bit for bit (a negative zero, a NaN), the baselines, the
// caches through loadedState(), and the other fields from memory. Undo all assigns, so the
// current spectra keep their own caches, as they do from a copy in memory.
TEST_F(SpilledSet, UndoAllRestoresTheLoadedStateExactly) {
    SpectrumSet set;
    spillAll(set);
    set.xAxis = {1, 2, 3};
    set.spectra = {makeSpectrum("A", {-0.0, std::nan(""), 3}), makeSpectrum("B", {4, 5, 6})};
    set.spectra[0].baseline = {0.5, 0.25, 0.125};
    set.spectra[1].modelCurve = {7, 8, 9};
    set.spectra[1].peaks.resize(1);
    set.spectra[1].peaks[0].index = 1;
    set.spectra[1].classLabel = 4;
    set.average = makeSpectrum("avg", {2, 2, 2});
    set.rebindAxes();
    set.commitLoaded();
    ASSERT_TRUE(set.loadedOnDisk());
    EXPECT_EQ(filesHeldInFolder(), 1);
    EXPECT_TRUE(std::filesystem::is_empty(folder));  // unlinked at once: a crash leaves nothing

    set.recordSnapshot(kProcessSmooth);
    for (auto& s : set.spectra) s.intensities.assign(3, 1.0);
    set.spectra[0].baseline.clear();
    set.spectra[1].peaks.clear();
    set.spectra[1].modelCurve = {1};
    set.spectra.push_back(makeSpectrum("C", {0, 0, 0}));
    set.xAxis = {1, 2};
    set.average.intensities = {9, 9};
    set.undoAll();

    ASSERT_EQ(set.spectra.size(), 2u);
    EXPECT_TRUE(std::signbit(set.spectra[0].intensities[0]));
    EXPECT_TRUE(std::isnan(set.spectra[0].intensities[1]));
    EXPECT_EQ(set.spectra[0].intensities[2], 3);
    EXPECT_EQ(set.spectra[0].baseline, (std::vector<double>{0.5, 0.25, 0.125}));
    EXPECT_EQ(set.spectra[1].intensities, (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(set.spectra[1].name, "B");
    EXPECT_EQ(set.spectra[1].classLabel, 4);
    EXPECT_EQ(set.spectra[1].peaks.size(), 1u);
    EXPECT_EQ(set.spectra[1].modelCurve, (std::vector<double>{1}));  // the current cache
    EXPECT_EQ(set.xAxis, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(set.average.intensities, (std::vector<double>{2, 2, 2}));
    for (const auto& s : set.spectra) EXPECT_EQ(s.axis, &set.xAxis);

    const auto loaded = set.loadedState();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[1].modelCurve, (std::vector<double>{7, 8, 9}));
    EXPECT_EQ(loaded[0].baseline, (std::vector<double>{0.5, 0.25, 0.125}));
    set.undoAll();  // the file still holds the state for another Undo all
    EXPECT_EQ(set.spectra[1].intensities, (std::vector<double>{4, 5, 6}));
}

// A file that no longer holds the state (cut short here behind the set's back) fails Undo all
// with an exception before anything changes.
TEST_F(SpilledSet, AFailedReadLeavesTheCurrentDataAsTheyWere) {
    SpectrumSet set;
    spillAll(set);
    set.xAxis = {1, 2};
    set.spectra = {makeSpectrum("A", {1, 2}), makeSpectrum("B", {3, 4})};
    set.commitLoaded();
    const auto files = filesInFolder();
    ASSERT_EQ(files.size(), 1u);
    std::filesystem::resize_file(files[0], 3 * sizeof(double));
    set.spectra[0].intensities = {5, 5};
    set.spectra[1].intensities = {6, 6};
    EXPECT_THROW(set.undoAll(), std::runtime_error);
    EXPECT_EQ(set.spectra[0].intensities, (std::vector<double>{5, 5}));
    EXPECT_EQ(set.spectra[1].intensities, (std::vector<double>{6, 6}));
    EXPECT_THROW((void)set.loadedState(), std::runtime_error);
}

// The undo state of a large set is kept in a file of its own: only the fields other than the
// values stay in memory; Undo returns the values bit for bit, with the baselines a subtraction
// handed over in memory, and a file cut short fails Undo before anything changes.
TEST_F(SpilledSet, TheUndoStateOfALargeSetIsKeptOnDisk) {
    SpectrumSet set;
    spillAll(set);
    set.xAxis = {1, 2, 3};
    set.spectra = {makeSpectrum("A", {-0.0, std::nan(""), 3}), makeSpectrum("B", {4, 5, 6})};
    set.spectra[0].baseline = {0.5, 0.25, 0.125};
    set.spectra[1].classLabel = 4;
    set.rebindAxes();
    set.recordSnapshot(kProcessSmooth);
    ASSERT_TRUE(set.previousOnDisk());
    EXPECT_EQ(filesHeldInFolder(), 1);
    ASSERT_EQ(set.previousSpectra.size(), 2u);
    for (const auto& s : set.previousSpectra) {
        EXPECT_TRUE(s.intensities.empty());
        EXPECT_TRUE(s.baseline.empty());
    }
    EXPECT_EQ(set.previousSpectra[1].classLabel, 4);
    for (auto& s : set.spectra) s.intensities.assign(3, 1.0);
    set.spectra[0].baseline.clear();
    set.spectra[1].classLabel = 2;
    set.undoProcess();
    EXPECT_TRUE(std::signbit(set.spectra[0].intensities[0]));
    EXPECT_TRUE(std::isnan(set.spectra[0].intensities[1]));
    EXPECT_EQ(set.spectra[0].intensities[2], 3);
    EXPECT_EQ(set.spectra[0].baseline, (std::vector<double>{0.5, 0.25, 0.125}));
    EXPECT_EQ(set.spectra[1].intensities, (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(set.spectra[1].classLabel, 4);
    for (const auto& s : set.spectra) EXPECT_EQ(s.axis, &set.xAxis);

    // Subtracting takes the baselines over into the undo state, in memory.
    set.recordSnapshotTakingBaselines(kProcessSubtractBaseline);
    ASSERT_TRUE(set.previousOnDisk());
    EXPECT_EQ(set.previousSpectra[0].baseline, (std::vector<double>{0.5, 0.25, 0.125}));
    EXPECT_TRUE(set.spectra[0].baseline.empty());
    set.spectra[0].intensities = {7, 7, 7};
    set.undoProcess();
    EXPECT_EQ(set.spectra[0].intensities[2], 3);
    EXPECT_EQ(set.spectra[0].baseline, (std::vector<double>{0.5, 0.25, 0.125}));
    EXPECT_EQ(set.previousSpectra[0].baseline, (std::vector<double>{0.5, 0.25, 0.125}));

    // A small set keeps it in memory again, and the file goes.
    set.setLoadedSpill({.folder = folder.string(), .minimumBytes = 1 << 20});
    set.recordSnapshot(kProcessSmooth);
    EXPECT_FALSE(set.previousOnDisk());
    EXPECT_EQ(set.previousSpectra[1].intensities, (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(filesHeldInFolder(), 0);

    spillAll(set);
    set.recordSnapshot(kProcessSmooth);
    const auto files = filesInFolder();
    ASSERT_EQ(files.size(), 1u);
    std::filesystem::resize_file(files[0], 2 * sizeof(double));
    set.spectra[1].intensities = {6, 6, 6};
    EXPECT_THROW(set.undoProcess(), std::runtime_error);
    EXPECT_EQ(set.spectra[1].intensities, (std::vector<double>{6, 6, 6}));
}

TEST_F(SpilledSet, TheFileIsGoneWhenTheSetIsClearedOrDestroyed) {
    for (const bool destroy : {false, true}) {
        {
            SpectrumSet set;
            spillAll(set);
            set.xAxis = {1, 2};
            set.spectra = {makeSpectrum("A", {1, 2})};
            set.commitLoaded();
            set.commitLoaded();  // a second commit reuses the file
            ASSERT_TRUE(set.loadedOnDisk());
            EXPECT_EQ(filesHeldInFolder(), 1);
            if (!destroy) {
                set.clearSavedStates();
                EXPECT_FALSE(set.loadedOnDisk());
                EXPECT_EQ(set.loadedCount(), 0u);
                EXPECT_EQ(filesHeldInFolder(), 0);
            }
        }
        EXPECT_EQ(filesHeldInFolder(), 0) << destroy;
    }
}

// Below the size limit, where no file can be made, and where it cannot be written (the file
// size limit stands in for a full disk), the loaded state stays in memory and Undo all works as
// before.
TEST_F(SpilledSet, FallsBackToMemory) {
    std::ofstream(folder / "file") << "x";
    const struct {
        std::string folder;
        std::size_t minimumBytes;
        bool fullDisk;
    } cases[] = {
        {(folder / "file").string(), 0, false},           // not a folder
        {(folder / "missing" / "x").string(), 0, false},  // no such folder
        {folder.string(), 1000, false},                   // too small to be worth a file
        {folder.string(), 0, true},
    };
    for (const auto& c : cases) {
        SpectrumSet set;
        set.setLoadedSpill({.folder = c.folder, .minimumBytes = c.minimumBytes});
        set.xAxis = {1, 2};
        set.spectra = {makeSpectrum("A", {1, 2})};
        rlimit before{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
        if (c.fullDisk) {
            std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
            rlimit limit = before;
            limit.rlim_cur = 8;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        }
        set.commitLoaded();
        if (c.fullDisk) {
            setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, SIG_DFL);
        }
        EXPECT_FALSE(set.loadedOnDisk()) << c.folder;
        set.spectra[0].intensities = {5, 5};
        set.undoAll();
        EXPECT_EQ(set.spectra[0].intensities, (std::vector<double>{1, 2})) << c.folder;
        EXPECT_EQ(filesHeldInFolder(), 0);
    }
}

// A set that grows past the limit moves its loaded state to disk at the next commit, and one
// that shrinks below it takes it back into memory.
TEST_F(SpilledSet, TheLimitIsCheckedAtEveryCommit) {
    SpectrumSet set;
    set.setLoadedSpill({.folder = folder.string(), .minimumBytes = 4 * sizeof(double)});
    set.xAxis = {1, 2};
    set.spectra = {makeSpectrum("A", {1, 2})};
    set.commitLoaded();
    EXPECT_FALSE(set.loadedOnDisk());
    set.spectra.push_back(makeSpectrum("B", {3, 4}));
    set.commitLoaded();
    EXPECT_TRUE(set.loadedOnDisk());
    set.spectra.pop_back();
    set.commitLoaded();
    EXPECT_FALSE(set.loadedOnDisk());
    EXPECT_EQ(filesHeldInFolder(), 0);
    set.spectra[0].intensities = {0, 0};
    set.undoAll();
    EXPECT_EQ(set.spectra[0].intensities, (std::vector<double>{1, 2}));
}

TEST(SpectrumSet, ClearingSavedStatesForgetsUndoAndLoadedValues) {
    SpectrumSet set;
    set.xAxis = {1, 2};
    set.spectra = {makeSpectrum("A", {1, 2})};
    set.commitLoaded();
    set.recordSnapshot(kProcessTic);
    set.clearSavedStates();
    EXPECT_TRUE(set.previousSpectra.empty());
    EXPECT_TRUE(set.loadedState().empty());
    EXPECT_EQ(set.spectra[0].intensities, (std::vector<double>{1, 2}));
}

}  // namespace
