#pragma once

// The noise level of every spectrum and of the average as a curve, for View > Noise. Derived
// from the intensities and cheap to make again, so it lives beside the document's data, is
// never saved, and is brought up to date after every command instead of being carried through
// each operation the way the baselines are.

#include <cstdint>
#include <vector>

#include "data/SpectrumSet.h"
#include "signal/NoiseEstimate.h"

namespace veltrane {

class NoiseCurves {
public:
    // Makes the curves of the set (spectra and, when it has intensities, the average) by the
    // method: a flat line at the scaled MAD of the whole spectrum, or the running MAD. A
    // curve whose spectrum's intensities are what they were when it was made, with the same
    // method, is kept. The spectra are estimated in parallel; the curves do not depend on the
    // number of threads. Returns whether any curve changed, appeared or went.
    bool update(const SpectrumSet& set, NoiseMethod method, int halfWindow);
    void clear();

    // The curve of a panel (a spectrum position or -1 for the average), or null when there is
    // none of the length of the set's axis.
    [[nodiscard]] const std::vector<double>* of(const SpectrumSet& set, int panel) const;

private:
    struct Curve {
        std::vector<double> values;
        std::uint64_t fingerprint = 0;  // of the intensities the curve was made from
        bool made = false;
    };
    bool updateOne(const Spectrum& s, Curve& c, std::uint64_t fingerprint);

    std::vector<Curve> spectra_;
    Curve average_;
    NoiseMethod method_ = NoiseMethod::kMad;
    int halfWindow_ = 0;
};

}  // namespace veltrane
