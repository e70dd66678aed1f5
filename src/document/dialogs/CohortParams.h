/*
 * Holds the settings of the cohort commands as dialog objects: public fields start at their
 * defaults, a front end fills them in, and the command reads them back. Each class binds its
 * fields to keys, labels, help texts and limits in describe(), so one description serves both the
 * window and the written step. A choice is stored as an index, so its labels, its keys and the
 * code that tests the index must keep the same order. Where a rule goes beyond the limits of a
 * single field, validate() checks it first and then falls back on checkFields().
 */
#pragma once

// The dialogs of the cohort analysis commands.

#include <string>

#include "document/ParamDialog.h"

namespace veltrane {

// "Set class...": the class of the listed spectra.
class SetClassParams final : public ParamDialog {
public:
    static constexpr const char* kId = "setClassDlg";

    // Kept as typed; validate() below has no check of its own for the numbers.
    std::string list;       // spectrum numbers, "1-4,9"
    std::string className;  // the class, e.g. "control"

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Set class"; }
    [[nodiscard]] std::string validate() const override {
        // These characters separate fields and lines in delimited text, so a name holding one
        // would break up a table row. "control,day2" is refused at the comma, while "day 2"
        // passes, as does an empty name.
        if (className.find_first_of(",\r\n\t") != std::string::npos)
            return "A class name cannot hold commas, tabs or line breaks.";
        return checkFields().message;
    }

protected:
    void describe(FieldList& f) override {
        f.text("list", list, "Spectrum #: ", "Spectrum numbers, e.g. 1-4,9");
        f.text("class", className, "Class: ", "The class of those spectra, e.g. control");
    }
};

// "Bin peaks...": bins of the per-spectrum peaks.
class BinPeaksParams final : public ParamDialog {
public:
    static constexpr const char* kId = "binPeaksDlg";

    // Relative to the m/z, so the reach grows along the axis: 0.002 allows a distance of 2 at m/z
    // 1000 and 10 at m/z 5000.
    double tolerance = 0.002;
    int method = 0;  // 0 strict, 1 relaxed, 2 reference
    std::string reference;

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Bin peaks"; }
    [[nodiscard]] std::string validate() const override {
        // Needed only for index 2, the third entry of the choice below; reordering the methods
        // means changing this test as well. Only an empty name is caught here, not a file that
        // cannot be read.
        if (method == 2 && reference.empty())
            return "The reference method needs a file of m/z values.";
        return checkFields().message;
    }

protected:
    void describe(FieldList& f) override {
        // The lower limit keeps the tolerance above zero. At the upper limit a bin at m/z 1000
        // would reach from 500 to 1500.
        f.number("tolerance", tolerance,
                 "Tolerance:", "Largest distance of a peak from its bin's m/z, relative to the m/z")
            .range(1e-9, 0.5);
        f.choice("method", method, "Method:",
                 "strict: at most one peak per spectrum in a bin; relaxed: several allowed (the "
                 "highest at the bin, the lower at their own m/z); "
                 "reference: onto the m/z values of --reference",
                 {"Strict", "Relaxed", "Reference"})
            .keys({"strict", "relaxed", "reference"});
        f.text("reference", reference,
               "Reference m/z file:", "A file with one m/z per line (the reference method)");
    }
};

// "Filter peaks...": bins kept by how often they occur.
class FilterPeaksParams final : public ParamDialog {
public:
    static constexpr const char* kId = "filterPeaksDlg";

    // With 40 spectra the default asks for a peak in 10 of them.
    double minFrequency = 0.25;
    // Widens what is kept: with 10 controls among 40 spectra, a bin found in 3 controls alone has
    // a frequency of 0.075 overall but 0.3 within its class, and so passes 0.25.
    bool byClass = false;

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Filter peaks"; }

protected:
    void describe(FieldList& f) override {
        f.number("min-frequency", minFrequency,
                 "Minimum frequency:", "Fraction of the spectra a bin must have a peak in")
            .range(0.0, 1.0);
        f.flag("by-class", byClass, "Within a class",
               "Keep a bin that reaches the frequency among the spectra of any one class");
    }
};

// "Export peak matrix...": how empty cells are written.
class ExportMatrixParams final : public ParamDialog {
public:
    static constexpr const char* kId = "exportMatrixDlg";

    int fill = 0;  // 0 from the spectra, 1 empty

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Export peak matrix"; }

protected:
    void describe(FieldList& f) override {
        // The default fills a gap with a measured intensity, so a missing peak does not read as
        // zero; the other choice leaves the gap visible in the table.
        f.choice("fill", fill, "Missing peaks:",
                 "spectra: the spectrum's intensity at the bin's m/z; empty: an empty cell",
                 {"From the spectra", "Empty"})
            .keys({"spectra", "empty"});
    }
};

// "Peak statistics...": the test per bin and the adjustment of its p-values.
class PeakStatsParams final : public ParamDialog {
public:
    static constexpr const char* kId = "peakStatsDlg";

    // The default compares exactly two classes; a cohort with three or more needs kruskal or
    // anova.
    int test = 0;    // welch, wilcoxon, kruskal, anova
    int adjust = 0;  // bh, bonferroni, none

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Peak statistics"; }

protected:
    void describe(FieldList& f) override {
        f.choice("test", test,
                 "Test:", "welch and wilcoxon compare two classes; kruskal and anova two or more",
                 {"Welch t-test", "Wilcoxon rank-sum", "Kruskal-Wallis", "One-way ANOVA"})
            .keys({"welch", "wilcoxon", "kruskal", "anova"});
        // The raw p-values are left as they are only with the last entry, "none".
        f.choice("adjust", adjust, "Adjust p:", "Multiple-testing adjustment of the p-values",
                 {"Benjamini-Hochberg", "Bonferroni", "None"})
            .keys({"bh", "bonferroni", "none"});
    }
};

// "PCA...": components kept and scaling.
class PcaParams final : public ParamDialog {
public:
    static constexpr const char* kId = "pcaDlg";

    int components = 2;
    bool scale = true;

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "PCA"; }

protected:
    void describe(FieldList& f) override {
        // At least one component is required, as there would be no scores or loadings to write
        // otherwise.
        f.integer("components", components, "Components:", "Scores and loadings written")
            .range(1, 1000);
        // Bins are centred either way; scaling also gives bins of low and high intensity equal
        // weight.
        f.flag("scale", scale, "Scale to unit variance",
               "Divide each centred bin by its standard deviation (0: centre only)");
    }
};

// "Classify...": the classifier and its cross-validation.
class ClassifyParams final : public ParamDialog {
public:
    static constexpr const char* kId = "classifyDlg";

    int method = 0;  // nearest-centroid, lda
    int cv = 0;      // leave-group-out, k-fold
    // Matters only when cv is 1, the k-fold choice.
    int folds = 5;

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Classify"; }

protected:
    void describe(FieldList& f) override {
        f.choice("method", method, "Method:", "The classifier",
                 {"Nearest centroid", "Linear discriminant analysis"})
            .keys({"nearest-centroid", "lda"});
        // Both ways keep a group whole, so spectra of one group are not split between training and
        // testing.
        f.choice("cv", cv, "Cross-validation:", "Leave one group out, or K folds of whole groups",
                 {"Leave group out", "K-fold"})
            .keys({"leave-group-out", "k-fold"});
        // Two is the least that works: with a single fold nothing would be left to train on.
        f.integer("folds", folds, "Folds:", "K of the k-fold cross-validation").range(2, 1000);
    }
};

// "Quality control...": the limit of the robust z-scores.
class QcParams final : public ParamDialog {
public:
    static constexpr const char* kId = "qcDlg";

    double zLimit = 3.5;

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Quality control"; }

protected:
    void describe(FieldList& f) override {
        // The sign is ignored and the limit itself still passes: at 3.5, scores of 3.6 and -3.6
        // are flagged and 3.5 is not. One measure beyond the limit is enough.
        f.number("z-limit", zLimit, "Outlier |z| above:",
                 "A spectrum whose robust z-score exceeds this on any measure is flagged")
            .range(0.1, 1000.0);
    }
};

}  // namespace veltrane
