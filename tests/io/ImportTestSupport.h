#pragma once

// Shared by the importer tests: a scratch folder, a scripted reconciliation dialog and a progress
// bar that records what it was told.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/Progress.h"
#include "io/AxisReconciliation.h"
#include "support/ScratchFolder.h"
#include "support/RecordingProgressBar.h"

namespace veltrane::testing {

// Answers the dialog as scripted and keeps what it was shown.
class ScriptedAsker final : public IRescaleAsker {
public:
    explicit ScriptedAsker(bool pressContinue = true, int choice = kRescaleInterpolate)
        : pressContinue_(pressContinue), choice_(choice) {}
    bool ask(AxisReconcileChoice& dialog) override {
        shown.push_back(dialog);
        dialog.choice = choice_;
        if (step > 0) dialog.step = step;
        return pressContinue_;
    }
    double step = 0.0;  // when > 0, typed into the step field
    std::vector<AxisReconcileChoice> shown;

private:
    bool pressContinue_;
    int choice_;
};

using RecordingBar = veltrane::testing::RecordingProgressBar;

}  // namespace veltrane::testing
