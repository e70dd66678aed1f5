#include <vector>

#include "io/Export.h"
#include "peaks/PeakModel.h"

namespace veltrane {

namespace {

bool hasModel(const Spectrum& s) { return !s.peaks.empty() && s.peaks.front().modelled; }

}  // namespace

FileResult exportModel(SpectrumSet& set, const std::string& path, NumberStyle style) {
    if (set.empty() || !hasModel(set.spectra.front())) return kExportNothing;
    FileWriter out;
    if (!out.open(path, false)) return {kExportWriteFailed, out.error()};
    ProgressScope progress(set.progress(), "Exporting to " + path,
                           static_cast<int>(set.xAxis.size()));
    // A spectrum without a model keeps whatever curve an earlier model left in its cache;
    // writing that would show a model that no longer exists, so it is written as zeros.
    std::vector<const std::vector<double>*> curves;
    out.put("m/z,");
    for (std::size_t j = 0; j < set.spectra.size(); ++j) {
        Spectrum& s = set.spectra[j];
        computeModelCurve(s);
        curves.push_back(hasModel(s) ? &s.modelCurve : nullptr);
        if (j > 0) out.put(',');
        out.put(tableNameCell(s.name));
    }
    out.endLine();
    for (std::size_t i = 0; i < set.xAxis.size(); ++i) {
        out.number(set.xAxis[i], style);
        for (const std::vector<double>* curve : curves) {
            out.put(',');
            out.number(curve && i < curve->size() ? (*curve)[i] : 0.0, style);
        }
        out.endLine();
        progress.step();
    }
    if (out.close()) return kExportWritten;
    return {kExportWriteFailed, out.error()};
}

}  // namespace veltrane
