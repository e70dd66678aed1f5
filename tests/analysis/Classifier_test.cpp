/*
 * Checks crossValidate on a small seeded cohort in which two bins separate the classes and the
 * others only add noise. twoClasses builds the matrix with matching class and group labels, and
 * the tests vary the options or damage one input. The results are read through the fold numbers,
 * the predictions and the confusion counts.
 */
#include "analysis/cohort/Classifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

using namespace veltrane::cohort;

namespace {

using S = std::vector<std::string>;

// 12 spectra x 6 bins: bins 1 and 2 are 1 higher in class "b" (noise within +-0.1), the other bins
// are noise within +-5; replicate pairs share their group.
struct Cohort {
    PeakMatrix m;
    S classes, groups;
};

Cohort twoClasses() {
    Cohort c;
    c.m.mz = {1000, 1100, 1200, 1300, 1400, 1500};
    c.m.rows = 12;
    std::mt19937 random(7);  // the engine's sequence is fixed by the standard
    for (std::size_t r = 0; r < 12; ++r) {
        // Rows 0 to 3 give r / 2 = 0, 0, 1, 1, so a, a, b, b. Each class owns three of the six
        // groups, and leaving one group out still leaves both classes to train on.
        const bool b = (r / 2) % 2 == 1;
        c.classes.push_back(b ? "b" : "a");
        c.groups.push_back("g" + std::to_string(r / 2));
        for (std::size_t k = 0; k < 6; ++k) {
            // Dividing by 2^32 maps the 32-bit draw to [0, 1). Each cell takes one draw, so an
            // extra call would shift all later noise.
            const double noise = static_cast<double>(random()) / 4294967296.0 - 0.5;
            c.m.values.push_back((k == 1 || k == 2) ? (b ? 11.0 : 10.0) + 0.2 * noise
                                                    : 50.0 + 10.0 * noise);
        }
    }
    return c;
}

TEST(Classifier, SeparatesTwoClassesWithEitherMethod) {
    const Cohort c = twoClasses();
    for (ClassifierMethod method : {ClassifierMethod::kNearestCentroid, ClassifierMethod::kLda}) {
        ClassifyOptions o;
        o.method = method;
        const ClassifyResult r = crossValidate(c.m, c.classes, c.groups, o);
        EXPECT_EQ(r.classes, (S{"a", "b"}));
        EXPECT_EQ(r.tested, 12u);
        EXPECT_EQ(r.accuracy(), 1.0);
        std::size_t total = 0;
        for (const auto& row : r.confusion)
            for (std::size_t v : row) total += v;
        EXPECT_EQ(total, 12u);
        // The diagonal holds the hits whether rows are true or predicted classes.
        EXPECT_EQ(r.confusion[0][0] + r.confusion[1][1], r.correct);
    }
}

TEST(Classifier, FoldsNeverSplitAGroup) {
    const Cohort c = twoClasses();
    ClassifyOptions logo;
    const ClassifyResult byGroup = crossValidate(c.m, c.classes, c.groups, logo);
    for (std::size_t r = 0; r < 12; r += 2) {
        EXPECT_EQ(byGroup.fold[r], byGroup.fold[r + 1]);
        // Default options make one fold per group, numbered from 1: rows 4 and 5 are in fold 3.
        EXPECT_EQ(byGroup.fold[r], static_cast<int>(r / 2 + 1));
    }
    ClassifyOptions k;
    k.cv = CrossValidation::kKFold;
    k.folds = 4;
    const ClassifyResult kfold = crossValidate(c.m, c.classes, c.groups, k);
    // Groups 0..5 dealt to folds 1, 2, 3, 4, 1, 2.
    const std::vector<int> want{1, 1, 2, 2, 3, 3, 4, 4, 1, 1, 2, 2};
    EXPECT_EQ(kfold.fold, want);
    // Without groups each spectrum is its own.
    const ClassifyResult single = crossValidate(c.m, c.classes, {}, logo);
    EXPECT_EQ(single.fold[11], 12);
}

TEST(Classifier, RowsWithoutClassAreLeftOut) {
    Cohort c = twoClasses();
    // Row 3 loses its class but its replicate, row 2, stays. Fold 0 then means untested, since
    // real folds start at 1.
    c.classes[3] = "";
    const ClassifyResult r = crossValidate(c.m, c.classes, c.groups, {});
    EXPECT_EQ(r.tested, 11u);
    EXPECT_EQ(r.predicted[3], "");
    EXPECT_EQ(r.fold[3], 0);
}

TEST(Classifier, RefusesBadInput) {
    const Cohort c = twoClasses();
    ClassifyOptions k;
    k.cv = CrossValidation::kKFold;
    k.folds = 7;  // 6 groups
    EXPECT_THROW((void)crossValidate(c.m, c.classes, c.groups, k), std::invalid_argument);
    k.folds = 1;
    EXPECT_THROW((void)crossValidate(c.m, c.classes, c.groups, k), std::invalid_argument);
    EXPECT_THROW((void)crossValidate(c.m, S(12, "a"), c.groups, {}), std::invalid_argument);
    Cohort holes = c;
    // Row 0, bin 5: a single NaN is enough.
    holes.m.values[5] = NAN;
    EXPECT_THROW((void)crossValidate(holes.m, c.classes, c.groups, {}), std::invalid_argument);
    PeakMatrix none;
    // The row count matches the labels, so only the lack of columns is at fault.
    none.rows = 12;
    EXPECT_THROW((void)crossValidate(none, c.classes, c.groups, {}), std::invalid_argument);
}

}  // namespace
