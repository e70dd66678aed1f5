// Steps that edit the set: remove-spectrum, bin, crop, combine, subtract and set-properties.
// Each runs its desktop command with the command's dialog answered from the options.

#include <string>

#include "CommandSteps.h"
#include "StepGroups.h"
#include "document/commands/SampleProperties.h"
#include "document/dialogs/CombineParams.h"
#include "document/dialogs/BinParams.h"
#include "document/dialogs/XRangeParams.h"
#include "document/dialogs/SamplePropertiesParams.h"
#include "document/dialogs/RemoveSpectraParams.h"
#include "document/dialogs/SubtractSpectraParams.h"

namespace veltrane::cli {

namespace {

// The properties dialog a panel's button opens, for the spectrum numbered on the line.
class SetPropertiesStep final : public Step {
public:
    void define(StepOptions& app) override {
        app.add_option("number", number_, "Spectrum number")->required();
        options_.define(app);
    }
    void run(CliSession& session) override {
        options_.answer(session.ui);
        session.runFlow([&] { runSampleProperties(session.doc, number_ - 1); });
    }

private:
    int number_ = 0;
    DialogOptions options_ = DialogOptions::of<SamplePropertiesParams>();
};

}  // namespace

void addTransformSteps(StepRegistry& registry) {
    registry.add("remove-spectrum", "Remove spectra by number (1,3,5-12)",
                 dialogStep<RemoveSpectraParams>(kCmdRemoveSpectrum, {"list"}));
    registry.add("bin", "Merge neighbouring points into bins of an x width",
                 dialogStep<BinParams>(kCmdBinSpectra));
    registry.add("crop", "Keep only an x range of every spectrum",
                 dialogStep<XRangeParams>(kCmdCropFrom));
    registry.add("combine", "Add the mean of listed spectra as spectrum 1",
                 dialogStep<CombineParams>(kCmdCombineSpectra, {"list"}));
    registry.add("subtract", "Add spectrum FIRST - spectrum SECOND as spectrum 1",
                 dialogStep<SubtractSpectraParams>(kCmdSubtractSpectra, {"first", "second"}));
    registry.add("set-properties",
                 "Rename, classify, describe, move, smooth or subtract the "
                 "baseline of one spectrum",
                 stepOf<SetPropertiesStep>());
}

}  // namespace veltrane::cli
