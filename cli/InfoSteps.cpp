/*
 * Registers a step that prints a plain-text summary of the session's spectrum set and leaves the
 * set unchanged.
 */
#include <ostream>

#include "StepGroups.h"

namespace veltrane::cli {

namespace {

class InfoStep final : public Step {
public:
    void define(StepOptions&) override {}
    void run(CliSession& session) override {
        const SpectrumSet& set = session.set;
        std::ostream& out = session.out;
        out << "spectra: " << set.spectra.size() << "\n";
        out << "points: " << set.xAxis.size() << "\n";
        // An empty axis has no front or back to read, so the line is left out.
        if (!set.xAxis.empty())
            out << "x range: " << set.xAxis.front() << " .. " << set.xAxis.back() << "\n";
        out << "average: " << (set.hasAverage() ? "yes" : "no") << "\n";
        // Positions count from 0 and are printed from 1.
        for (const auto& s : set.spectra) out << "  " << (s.position + 1) << " " << s.name << "\n";
    }
};

}  // namespace

void addInfoSteps(StepRegistry& registry) {
    // The last two arguments say that the step takes no path and is not recorded.
    registry.add("info", "Print the number of spectra, points, the x range and the names",
                 [] { return std::make_unique<InfoStep>(); }, StepPath::None, false);
}

}  // namespace veltrane::cli
