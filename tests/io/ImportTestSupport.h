#pragma once

// Shared by the importer tests: a scratch folder, a scripted reconciliation dialog and a progress
// bar that records what it was told.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/Progress.h"
#include "io/AxisReconciliation.h"
#include "support/ScratchFolder.h"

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

class RecordingBar final : public IProgressBar {
public:
    void create(const std::string& caption, int r) override {
        captions.push_back(caption);
        range = r;
        steps = 0;
        open = true;
    }
    void step() override { ++steps; }
    void setCaption(const std::string& text) override { captions.push_back(text); }
    void clear() override { open = false; }

    std::vector<std::string> captions;
    int range = 0;
    int steps = 0;
    bool open = false;
};

}  // namespace veltrane::testing
