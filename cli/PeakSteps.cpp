// The mouse tools add-peak and remove-peaks-range, which need the view's selection.

#include <algorithm>
#include <string>

#include "CommandSteps.h"
#include "StepGroups.h"
#include "document/commands/MouseCommands.h"

namespace veltrane::cli {

namespace {

// The mouse tools: the step clicks (or drags) at the x values given, as the view would after
// turning pixels into x, with the tool switched on.
class MouseStep final : public Step {
public:
    MouseStep(int tool, int command, bool band) : tool_(tool), command_(command), band_(band) {}
    void define(StepOptions& app) override {
        if (band_) {
            app.add_option("--from", from_, "Lowest x of the range (included)")->required();
            app.add_option("--to", to_, "Highest x of the range (excluded)")->required();
        } else {
            app.add_option("--x", from_, "x position of the new peak")->required();
        }
    }
    void run(CliSession& session) override {
        // A band dragged to the left spans the same x values.
        const double to = band_ ? to_ : from_;
        session.view.selection = {std::min(from_, to), std::max(from_, to)};
        if (session.doc.checkState(tool_) != CheckState::Checked) session.runCommand(tool_);
        session.runCommand(command_);
    }

private:
    int tool_;
    int command_;
    bool band_;
    double from_ = 0.0;
    double to_ = 0.0;
};

std::function<std::unique_ptr<Step>()> mouseStep(int tool, int command, bool band) {
    return [=] { return std::make_unique<MouseStep>(tool, command, band); };
}

}  // namespace

void addPeakSteps(StepRegistry& r) {
    r.add("add-peak", "Add a peak near x to every spectrum and the average",
          mouseStep(kCmdManualPickPeak, kCmdPickPeakAtX, false));
    r.add("remove-peaks-range", "Remove the peaks from x = --from up to --to",
          mouseStep(kCmdManualRemovePeaks, kCmdRemovePeaksBand, true));
}

}  // namespace veltrane::cli
