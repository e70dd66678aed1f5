#pragma once

#include <string>

#include "document/ParamDialog.h"
#include "io/AxisReconciliation.h"

namespace veltrane {

// The reconciliation dialog ("Warning") as the document shows it: the importer's answers in a
// form the front ends know by the id "rescaleDlg".
class AxisReconcileParams final : public ParamDialog {
public:
    static constexpr const char* kId = "rescaleDlg";

    AxisReconcileChoice answers;

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Warning"; }
    [[nodiscard]] std::string validate() const override { return answers.validate(); }

protected:
    void describe(FieldList& f) override {
        f.choice("reconcile", answers.choice, "",
                 "How to bring a file on another x axis onto the set's: interpolate, merge (the "
                 "axes) or grid (readjust every spectrum onto a grid)",
                 {"Interpolate points to match exisiting spectra, or",
                  "Merge scale of existing spectra and new spectra, or",
                  "Readjust all spectra to fit the following scale:"})
            .keys({"interpolate", "merge", "grid"});
        f.number("grid-from", answers.from,
                 "Range: ", "Grid: start of the range (default: the lower of both axes)")
            .filledByCommand();
        f.number("grid-to", answers.to, "to",
                 "Grid: end of the range (default: the higher of both axes)")
            .filledByCommand();
        // Grid points are whole numbers within the 32-bit range.
        f.number("grid-step", answers.step, "Scale:",
                 "Grid: distance between points, at least 1 (grid points are whole numbers)")
            .range(1.0, 2147483647.0);
    }
};

}  // namespace veltrane
