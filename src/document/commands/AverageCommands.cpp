// Generate average spectrum and Merge with average spectrum.

#include "document/commands/AverageCommands.h"

#include "document/CVeltraneDoc.h"
#include "document/CommandRegistry.h"
#include "document/PeakBaselineModelSteps.h"
#include "preprocess/AverageSpectrum.h"

namespace veltrane {

namespace {

// The x range is taken as given and the y limits are worked out from the average's data inside it,
// so the panel's height fits the part of the average being shown.
void setAveragePanelRange(CVeltraneDoc& doc, XRange x) {
    const PanelLimits y = panelLimits(doc.set, doc.set.average, x.min, x.max);
    doc.view().setPanelRange(kAveragePanel, x.min, x.max, y.yMin, y.yMax);
}

// Steps shared by Generate and Merge once the average's intensities are new.
void finishNewAverage(CVeltraneDoc& doc, bool alwaysFitModels) {
    // The baseline was estimated from the old intensities, so when it is shown it is estimated
    // again before anything is drawn or fitted.
    if (doc.settings.showBaseline) estimateAverageBaseline(doc);
    showAverageInPanel(doc);
    carryPeaksToAverage(doc, alwaysFitModels);
    doc.settings.showAverage = true;
    if (doc.settings.plotPeaks) doc.view().plotPeakBars();
    doc.updateAllViews();
    doc.reapplyBarMode();
}

void onGenerateAverage(CVeltraneDoc& doc) { generateAverageSpectrum(doc); }

void onMergeAverage(CVeltraneDoc& doc) {
    auto wait = doc.waitCursor();
    mergeWithAverage(doc.set);
    doc.set.average.name = "Average";
    // Passing true refits the models even when the average's first peak already counts as
    // modelled, because the merge has just changed the intensities under those peaks.
    finishNewAverage(doc, true);
}

}  // namespace

void showAverageInPanel(CVeltraneDoc& doc) {
    IDocView& v = doc.view();
    v.createAveragePanel();
    v.drawPanel(kAveragePanel, true, doc.settings.fastDraw, doc.settings.barGraph);
    v.clearZoomHistory(kAveragePanel);
    // The full range goes in first and the current range of panel 0 last, so the average ends up
    // showing the same x stretch as the first spectrum. The zoom history is cleared before both.
    setAveragePanelRange(doc, v.panelFullXRange(0));
    setAveragePanelRange(doc, v.panelXRange(0));
}

void carryPeaksToAverage(CVeltraneDoc& doc, bool alwaysFit) {
    // front() needs at least one spectrum in the set, so callers must not come here with an empty
    // one.
    const Spectrum& first = doc.set.spectra.front();
    if (first.peaks.empty()) return;
    Spectrum& avg = doc.set.average;
    seatFirstSpectrumPeaksOnAverage(doc);
    avg.manualPeaks.insert(avg.manualPeaks.end(), first.manualPeaks.begin(),
                           first.manualPeaks.end());
    IDocView& v = doc.view();
    v.labelPanelPeaks(kAveragePanel);
    if (!doc.settings.peaksModelled) return;
    // The first peak stands for the whole list. An average without peaks counts as not modelled,
    // so the fit is run for it as well.
    const bool firstModelled = !avg.peaks.empty() && avg.peaks.front().modelled;
    if (alwaysFit || !firstModelled) {
        fitAverageModels(doc);
        // The panel was drawn before the fit, so it is drawn again to bring in the new models.
        v.drawPanel(kAveragePanel, false, doc.settings.fastDraw, doc.settings.barGraph);
    }
}

void generateAverageSpectrum(CVeltraneDoc& doc) {
    // This return also protects carryPeaksToAverage further down, which reads the first spectrum
    // without checking.
    if (doc.set.empty()) return;
    auto wait = doc.waitCursor();
    doc.set.computeMeanSpectrum();
    finishNewAverage(doc, false);
}

void registerAverageCommands(CommandRegistry& r) {
    const Place endOfSpectrumMenu{.popup = "&Spectrum"};
    r.add({.id = kCmdGenerateAverage,
           .text = "&Generate average spectrum",
           .menu = endOfSpectrumMenu,
           .prompt = "Generate average spectrum",
           .tooltip = "Generate Average spectrum",
           .toolbar = {.after = kCmdAlignChoice},
           .handler = onGenerateAverage,
           .step = {.name = "average", .help = "Generate the average spectrum of all spectra"},
           // The average sums every spectrum.
           .stream = StreamClass::Reduction,
           .helpHeading = "Generate and merge average"});
    r.add({.id = kCmdMergeAverage,
           .text = "&Merge with average spectrum",
           .menu = endOfSpectrumMenu,
           .prompt = "Merge the spectra into the average, weighted by its count",
           .tooltip = "Merge with average spectrum",
           .handler = onMergeAverage,
           .step = {.name = "merge-average",
                    .help = "Merge the spectra into the average, weighted by its count"},
           .helpHeading = "Generate and merge average"});
}

}  // namespace veltrane
