// Normalize TIC (138), Relative intensities (139), Rescale to positive (199), Remove negative
// (200) and Scale... (186).

#include <string>
#include <utility>
#include <vector>

#include "align/AlignStatus.h"
#include "document/CVeltraneDoc.h"
#include "document/commands/AverageCommands.h"
#include "document/dialogs/ScaleParams.h"
#include "document/dialogs/XRangeParams.h"
#include "preprocess/IntensityTransforms.h"

namespace veltrane {

namespace {

// Spectrum numbers as the panels show them ("1, 4, 7"), shortened for very long lists.
std::string spectrumNumbers(const std::vector<int>& positions) {
    constexpr std::size_t kShown = 20;
    std::string out;
    for (std::size_t k = 0; k < positions.size() && k < kShown; ++k) {
        if (k) out += ", ";
        out += std::to_string(positions[k] + 1);
    }
    if (positions.size() > kShown)
        out += ", ... (" + std::to_string(positions.size()) + " spectra)";
    return out;
}

// Value changes refresh with a full reset of the zoom; the data's range may have moved.
constexpr ViewRefresh kRangeChanged{.resetZoom = true};

void onNormalizeTic(CVeltraneDoc& doc) {
    XRangeParams dlg;
    const XRange shown = doc.firstPanelXRange();
    dlg.lower = shown.min;
    dlg.upper = shown.max;
    if (!doc.runDialog(dlg)) return;
    double lower = dlg.lower;
    double upper = dlg.upper;
    if (lower > upper) std::swap(lower, upper);
    const std::vector<double>& x = doc.set.xAxis;
    if (x.empty() || x.front() > lower || upper > x.back()) {
        doc.message(kRangeExceedsMessage);
        return;
    }
    std::vector<int> unchanged;
    {
        auto wait = doc.waitCursor();
        const auto first = static_cast<std::size_t>(doc.set.indexOfX(lower));
        const auto last = static_cast<std::size_t>(doc.set.indexOfX(upper));
        unchanged = normalizeTic(doc.set, first, last);
        if (doc.set.hasAverage()) generateAverageSpectrum(doc);
        ViewRefresh refresh = kRangeChanged;
        refresh.redrawHiddenPanels = true;
        doc.refreshView(refresh);
    }
    if (!unchanged.empty())
        doc.message("No intensity in the range to normalise; spectra left unchanged: " +
                        spectrumNumbers(unchanged),
                    MessageKind::Notice);
}

void onRelativeIntensities(CVeltraneDoc& doc) {
    doc.settings.relativeIntensities = true;
    RelativeResult result;
    {
        auto wait = doc.waitCursor();
        result = toRelativeIntensities(doc.set);
        doc.refreshView(kRangeChanged);
    }
    if (result.unchanged.empty() && !result.averageUnchanged) return;
    std::string which = spectrumNumbers(result.unchanged);
    if (result.averageUnchanged) which += which.empty() ? "average" : ", average";
    doc.message("Constant intensities cannot be made relative; left unchanged: " + which,
                MessageKind::Notice);
}

void onRescalePositive(CVeltraneDoc& doc) {
    auto wait = doc.waitCursor();
    rescaleToPositive(doc.set);
    doc.refreshView(kRangeChanged);
}

void onRemoveNegative(CVeltraneDoc& doc) {
    auto wait = doc.waitCursor();
    removeNegative(doc.set);
    doc.refreshView(kRangeChanged);
}

// The worked example of a command with a dialog (see CommandTable.h).
void onScale(CVeltraneDoc& doc) {
    ScaleParams dlg;
    if (!doc.runDialog(dlg)) return;
    // 1 would change nothing and 0 is no transform: neither records a snapshot, so Undo Process
    // still returns to the state before the previous command.
    if (dlg.factor == 1.0 || dlg.factor == 0.0) return;
    auto wait = doc.waitCursor();
    scaleByPower(doc.set, dlg.factor);
    doc.refreshView({});
}

}  // namespace

void registerIntensityCommands(CommandTable& t) {
    t.setHandler(kCmdNormalizeTic, onNormalizeTic);
    t.setHandler(kCmdRelativeIntensities, onRelativeIntensities);
    t.setHandler(kCmdRescalePositive, onRescalePositive);
    t.setHandler(kCmdRemoveNegative, onRemoveNegative);
    t.setHandler(kCmdScale, onScale);
}

}  // namespace veltrane
