#pragma once

#include <string>
#include <vector>

#include "document/ParamDialog.h"

namespace veltrane {

// "Recalibrate...": the calibrants and how each spectrum is fitted to them. The calibrant list
// itself (`list`) is no field: the desktop form shows it in an editable box (pasted, typed or
// loaded from the file), and every other front end reads the file the field names.
class RecalibrateParams final : public ParamDialog {
public:
    static constexpr const char* kId = "recalibrateDlg";
    static constexpr const char* kTolerance =
        "The tolerance must be above 0 (a fraction of the m/z, e.g. 0.002).";
    static constexpr const char* kNoCalibrants = "Give a calibrant file or list.";

    std::string calibrants;  // "Calibrant file:"
    double tolerance = 0.002;
    int model = 1;  // 0 linear, 1 quadratic, 2 cubic
    int minMatches = 0;
    int onFail = 0;  // 0 keep, 1 skip, 2 remove
    std::string report;
    bool perGroup = false;
    int from = 0;
    // The list as the desktop box holds it; empty: the file is read.
    std::string list;

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Recalibrate..."; }
    [[nodiscard]] std::string validate() const override {
        if (std::string range = checkFields().message; !range.empty()) return range;
        if (!(tolerance > 0.0)) return kTolerance;
        if (calibrants.empty() && list.empty()) return kNoCalibrants;
        return {};
    }

protected:
    void describe(FieldList& f) override {
        f.text("calibrants", calibrants, "Calibrant file:",
               "Calibrant m/z, one a line, or a table of mz,name");
        f.number("tolerance", tolerance, "Tolerance:",
                 "Largest distance of a peak from its calibrant, as a fraction of the m/z")
            .range(0.0, 0.5)
            .hint("(0.002 = 0.2 %)");
        f.choice("model", model, "Model:", "Polynomial of the m/z error",
                 {"Linear", "Quadratic", "Cubic"})
            .keys({"linear", "quadratic", "cubic"});
        f.integer("min-matches", minMatches, "Minimum matches:",
                  "Calibrants a spectrum must match (never fewer than the model's coefficients)")
            .range(0, 100000)
            .hint("(0 = as the model needs)");
        f.choice("on-fail", onFail, "Spectra that cannot be fitted:",
                 "What happens when a spectrum matches too few calibrants",
                 {"Keep the set as it is", "Leave them as they are", "Remove them"})
            .keys({"keep", "skip", "remove"});
        f.text("report", report, "Report file:",
               "Table of each spectrum's matches, coefficients and errors (none when empty)");
        f.flag("per-group", perGroup, "One correction per group (class)",
               "Apply the mean of each group's corrections to all its spectra");
        f.integer("from", from, "Correction from spectrum:",
                  "Fit this spectrum (the calibrant spot) and apply its correction to all")
            .range(0, 1000000)
            .hint("(0 = each spectrum its own)");
    }
};

// The table shown after the command on the desktop: one row per spectrum. Only "Close" ends it.
class RecalibrationResults final : public ParamDialog {
public:
    static constexpr const char* kId = "recalResultsDlg";

    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::string summary;

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Recalibration"; }
};

}  // namespace veltrane
