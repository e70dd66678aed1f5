#pragma once

// A document on the scripted fakes, with helpers to load a small set. Each test gets a fresh
// one; the fixture checks after every test that the wait cursor ended and the script was used.

#include <vector>

#include <gtest/gtest.h>

#include "FakeUi.h"
#include "document/CVeltraneDoc.h"

namespace veltrane::testing {

// Fills the set with the spectra (one row each, named S1, S2, ...) over the x axis as an import
// would, committing the loaded state.
inline void loadRows(SpectrumSet& s, const std::vector<double>& x,
                     const std::vector<std::vector<double>>& rows) {
    s.xAxis = x;
    s.spectra.clear();
    for (const auto& r : rows) {
        Spectrum sp;
        sp.intensities = r;
        sp.position = static_cast<int>(s.spectra.size());
        // Appended rather than "S" + ...: GCC 12 warns falsely on that form at -O3.
        sp.name = "S";
        sp.name += std::to_string(sp.position + 1);
        s.spectra.push_back(sp);
    }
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
