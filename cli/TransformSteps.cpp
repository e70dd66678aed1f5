// set-properties: the properties dialog of one spectrum, which a panel's button opens (the
// other steps that edit the set come from the document's step table).

#include <string>

#include "CommandSteps.h"
#include "StepGroups.h"
#include "document/commands/SampleProperties.h"
#include "document/dialogs/SamplePropertiesParams.h"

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
    registry.add("set-properties",
                 "Rename, classify, describe, move, smooth or subtract the "
                 "baseline of one spectrum",
                 stepOf<SetPropertiesStep>());
}

}  // namespace veltrane::cli
