#pragma once

// A document on the scripted fakes, with helpers to load a small set. Each test gets a fresh
// one; the fixture checks after every test that the wait cursor ended and the script was used.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FakeUi.h"
#include "document/CVeltraneDoc.h"
#include "support/SetBuilder.h"

namespace veltrane::testing {

// Fills the set with the spectra (one row each, named S1, S2, ...) over the x axis as an import
// would, committing the loaded state.
inline void loadRows(SpectrumSet& s, const std::vector<double>& x,
                     const std::vector<std::vector<double>>& rows) {
    // A later load keeps the average the set had, as an import does.
    Spectrum average = std::move(s.average);
    fillSet(s,
            {.axis = x, .spectra = rows, .names = numberedNames(rows.size(), "S"), .average = {}});
    s.average = std::move(average);
    s.rebindAxes();
    s.commitLoaded();
}

class DocFixture : public ::testing::Test {
protected:
    DocFixture() { doc.addView(view); }

    void TearDown() override {
        EXPECT_EQ(user.waitDepth, 0) << "wait cursor left on";
        EXPECT_TRUE(user.scriptUsedUp()) << "scripted answers left unused";
    }

    // Loads the spectra (one row each) over the x axis as an import would, committing the
    // loaded state; the view shows the full axis.
    void load(const std::vector<double>& x, const std::vector<std::vector<double>>& rows) {
        loadRows(doc.set, x, rows);
        view.shownX = view.fullX = {x.front(), x.back()};
    }

    // Three spectra of 600 points (x 1000..1599) with Gaussian peaks of height 100 near 1150,
    // 1300 and 1450, spectrum k shifted by k points, on `background(x, k)`; with their average.
    template <typename Background>
    void loadThreePeakSet(Background background) {
        std::vector<double> x;
        for (int i = 0; i < 600; ++i) x.push_back(1000.0 + i);
        std::vector<std::vector<double>> rows;
        for (int k = 0; k < 3; ++k) {
            std::vector<double> y;
            for (double xi : x) {
                double v = background(xi, k);
                for (double c : {1150.0, 1300.0, 1450.0}) {
                    const double z = (xi - c - k) / 4.0;
                    v += 100.0 * std::exp(-0.5 * z * z);
                }
                y.push_back(v);
            }
            rows.push_back(y);
        }
        load(x, rows);
        doc.set.computeMeanSpectrum();
    }

    // Runs the command and returns the view calls it made.
    std::vector<std::string> run(int id) {
        view.clear();
        EXPECT_TRUE(doc.onCommand(id));
        return view.calls;
    }

    [[nodiscard]] const std::vector<double>& values(int position) const {
        return doc.set.spectra[static_cast<std::size_t>(position)].intensities;
    }

    FakeUser user;
    FakeView view;
    CVeltraneDoc doc{user};
};

// Element-wise comparison of doubles within an absolute tolerance.
inline void expectNear(const std::vector<double>& actual, const std::vector<double>& expected,
                       double tolerance = 1e-12) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < actual.size(); ++k)
        EXPECT_NEAR(actual[k], expected[k], tolerance) << "at " << k;
}

}  // namespace veltrane::testing
