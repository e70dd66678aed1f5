#pragma once

// The noise level of every spectrum and of the average as a curve, for View > Noise. Derived
// from the intensities and cheap to make again, so it lives beside the document's data, is
// never saved, and is brought up to date after every command instead of being carried through
// each operation the way the baselines are.

#include <cstddef>
#include <cstdint>
#include <map>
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
    // none of the length of the set's axis. Valid until the next update() or clear().
    [[nodiscard]] const std::vector<double>* of(const SpectrumSet& set, int panel) const;

    // The per-point values held, over all curves: a flat MAD line holds none until a panel
    // asks for it.
    [[nodiscard]] std::size_t storedValues() const;

private:
    struct Curve {
        std::vector<double> values;     // per point; empty for a flat line
        double level = 0.0;             // the flat line's level
        std::size_t length = 0;         // points of the spectrum the curve was made from
        std::uint64_t fingerprint = 0;  // of the intensities the curve was made from
        bool made = false;
        bool flat = false;
    };
    struct Work;
    void estimate(const Spectrum& s, Curve& c, Work& work) const;
    bool updateOne(const Spectrum& s, Curve& c, std::uint64_t fingerprint);

    std::vector<Curve> spectra_;
    Curve average_;
    // The flat lines of the panels drawn since the last change, as points: one level per
    // spectrum is all a MAD line needs, and a whole cohort's worth of repeated levels would
    // weigh as much as its intensities.
    mutable std::map<int, std::vector<double>> drawn_;
    NoiseMethod method_ = NoiseMethod::kMad;
    int halfWindow_ = 0;
};

}  // namespace veltrane
