#include "data/SpectrumSet.h"

#include <gtest/gtest.h>

#include <random>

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
TEST(SpectrumSet, SavedStatesMatchDeepCopiesThroughRandomRuns) {
    using Values = std::vector<std::vector<double>>;
    auto valuesOf = [](const std::vector<Spectrum>& list) {
        Values v;
        for (const auto& s : list) v.push_back(s.intensities);
        return v;
    };
    std::mt19937 random(7);
    for (int run = 0; run < 200; ++run) {
        SpectrumSet set;
        set.xAxis = {1, 2, 3};
        set.spectra = {makeSpectrum("A", {1, 2, 3}), makeSpectrum("B", {4, 5, 6})};
        set.commitLoaded();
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
