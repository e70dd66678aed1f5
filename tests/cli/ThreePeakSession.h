#pragma once

// A CLI session holding three spectra of 800 points (x 1000..1799) with Gaussian peaks of
// height 80 near 1200, 1400 and 1600, spectrum k shifted by k points, on a background the test
// chooses; for the steps that estimate baselines and find peaks.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Pipeline.h"
#include "support/SetBuilder.h"

namespace veltrane::cli {

class ThreePeakSession : public ::testing::Test {
protected:
    template <typename Background>
    explicit ThreePeakSession(Background background) : session(out, err) {
        SpectrumSet& set = session.set;
        testing::SetContents contents{
            .axis = testing::evenAxis(800, 1000.0), .spectra = {}, .names = {}, .average = {}};
        for (int k = 0; k < 3; ++k) {
            contents.spectra.emplace_back();
            for (double x : contents.axis) {
                double v = background(x, k);
                for (double c : {1200.0, 1400.0, 1600.0}) {
                    const double z = (x - c - k) / 5.0;
                    v += 80.0 * std::exp(-0.5 * z * z);
                }
                contents.spectra.back().push_back(v);
            }
        }
        testing::fillSet(set, std::move(contents));
    }
    int run(const std::vector<std::string>& args) { return runPipeline(args, out, err, session); }
    const Spectrum& spectrum(int i) const {
        return session.set.spectra[static_cast<std::size_t>(i)];
    }

    std::ostringstream out;
    std::ostringstream err;
    CliSession session;
};

}  // namespace veltrane::cli
