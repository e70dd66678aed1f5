#pragma once

// What the desktop shows after Peak statistics... and PCA...: the results the command wrote,
// with the matrix and labels they came from, to be read in tables and plots. Only "Close" ends
// them; on the command line and in recipes the written table is the output and these pass
// unseen. Picking a peak in them zooms the document's panels to it through `zoomTo`, which the
// command fills, so the window needs nothing of the document.

#include <functional>
#include <string>
#include <vector>

#include "analysis/cohort/ClassStatistics.h"
#include "analysis/cohort/Pca.h"
#include "analysis/cohort/PeakMatrix.h"
#include "document/ParamDialog.h"

namespace veltrane {

struct CohortRows {
    std::vector<std::string> names;    // per matrix row (spectrum)
    std::vector<std::string> classes;  // per matrix row; empty: no class
};

class PeakStatsResults final : public ParamDialog {
public:
    static constexpr const char* kId = "peakStatsResultsDlg";

    cohort::PeakStatistics stats;
    // The filled matrix the statistics were made from, while the results are shown (not
    // copied: a cohort's matrix can be large, and the command line never shows it).
    const cohort::PeakMatrix* matrix = nullptr;
    CohortRows rows;
    std::string path;  // the table written
    std::function<void(double mz)> zoomTo;

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Peak statistics"; }
};

class PcaResults final : public ParamDialog {
public:
    static constexpr const char* kId = "pcaResultsDlg";

    cohort::PcaResult pca;
    std::vector<double> mz;  // the bins' m/z, one per loading row
    CohortRows rows;
    std::string path;
    std::function<void(double mz)> zoomTo;

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "PCA"; }
};

}  // namespace veltrane
