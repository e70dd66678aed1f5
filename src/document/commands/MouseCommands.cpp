/*
 * Carries out what a click or a dragged band in the view means: adding a peak, removing peaks,
 * cropping or zooming. For a band, bandCommand turns the current mode flags into a command id, and
 * the handler behind that id reads the selection from the view again. The flags are shared state:
 * a handler returns early when its mode is off, and picking, removing and cropping switch their
 * mode off at the end, while zooming leaves it on. The three that change data also record an
 * equivalent command-line step.
 */
#include "document/commands/MouseCommands.h"

#include "document/CVeltraneDoc.h"
#include "document/CommandRegistry.h"
#include "document/HistoryRecorder.h"
#include "peaks/PeakDetection.h"
#include "preprocess/AverageSpectrum.h"
#include "preprocess/CropCombine.h"

namespace veltrane {

namespace {

// Both members are positions on the shared x axis. end is the position of the right edge itself,
// not one past it, and onCropBand uses it directly as an index.
struct BandIndices {
    int first = 0;  // indexOfX of the band's left x
    int end = 0;    // indexOfX of its right x
};

BandIndices bandIndices(const CVeltraneDoc& doc) {
    const XRange band = doc.view().toolSelection();
    return {doc.set.indexOfX(band.min), doc.set.indexOfX(band.max)};
}

void onPickPeakAtX(CVeltraneDoc& doc) {
    ViewFlags& flags = doc.viewFlags();
    if (!flags.manualPickMode || doc.set.xAxis.empty()) return;
    // A click has no width, so the lower end of the selection serves as its x.
    const double x = doc.view().toolSelection().min;
    addPeakAtX(doc.set, true, x);
    doc.recordAsStep({"add-peak", "--x", argumentText(x)});
    IDocView& v = doc.view();
    if (doc.settings.plotPeaks) v.plotPeakBars();
    v.labelPeaks();
    flags.manualPickMode = false;
}

void onRemovePeaksBand(CVeltraneDoc& doc) {
    ViewFlags& flags = doc.viewFlags();
    if (!flags.manualRemoveMode || doc.set.xAxis.empty()) return;
    const XRange band = doc.view().toolSelection();
    removePeaksInRange(doc.set, band.min, band.max);
    doc.recordAsStep(
        {"remove-peaks-range", "--from", argumentText(band.min), "--to", argumentText(band.max)});
    IDocView& v = doc.view();
    v.removeAllModelCurves();
    // The curves were all taken down above and are drawn again from what is left. If nothing was
    // drawn, no model remains, and clearing the flag makes the peak area export model again.
    if (!v.drawAllModels()) doc.settings.peaksModelled = false;
    if (doc.settings.plotPeaks) v.plotPeakBars();
    v.labelPeaks();
    flags.manualRemoveMode = false;
}

void onCropBand(CVeltraneDoc& doc) {
    ViewFlags& flags = doc.viewFlags();
    const BandIndices b = bandIndices(doc);
    // Same limit as in bandCommand: positions 10 and 12 are refused, 10 and 13 are accepted.
    if (!flags.cropMode || doc.set.xAxis.empty() || b.end - b.first <= 2) return;
    // Crop from... with the x values at the band's ends keeps the same points.
    const std::vector<double>& x = doc.set.xAxis;
    // Has to be recorded before the crop, since x refers to the live axis and both positions
    // belong to the uncropped one.
    doc.recordAsStep({"crop", "--lower", argumentText(x[static_cast<std::size_t>(b.first)]),
                      "--upper", argumentText(x[static_cast<std::size_t>(b.end)])});
    cropToRange(doc.set, static_cast<std::size_t>(b.first), static_cast<std::size_t>(b.end));
    IDocView& v = doc.view();
    if (doc.set.hasAverage()) {
        v.clearZoomHistory(kAveragePanel);
        doc.settings.showAverage = true;
    }
    for (int i = 0; i < doc.panelCount(); ++i) v.clearZoomHistory(i);
    // The combined graph and the update of the views are left out of this refresh because both
    // follow below, after the combined graph's own zoom history has been cleared.
    doc.refreshView({.redrawHiddenPanels = true,
                     .drawCombined = false,
                     .labelPeaks = false,
                     .updateViews = false});
    v.clearZoomHistory(kCombinedGraph);
    v.drawCombinedGraph(doc.settings.fastDraw);
    flags.cropMode = false;
    doc.updateAllViews();
}

void onZoomBand(CVeltraneDoc& doc) {
    const ViewFlags& flags = doc.viewFlags();
    // Crop mode is accepted too, because bandCommand sends a band too narrow to crop here.
    if (!flags.zoomMode && !flags.cropMode) return;
    if (doc.set.xAxis.empty()) return;
    const XRange band = doc.view().toolSelection();
    const BandIndices b = bandIndices(doc);
    IDocView& v = doc.view();
    const SpectrumSet& set = doc.set;
    // The average takes part only when it has one value per x; a missing or differently sized one
    // could not be read at the band's positions.
    if (set.average.intensities.size() == set.xAxis.size())
        v.setPanelRange(kAveragePanel, band.min, band.max,
                        kPanelLimitFactor * rangeMinClipped(set.average, b.first, b.end),
                        kPanelLimitFactor * rangeMax(set.average, b.first, b.end));
    // Panel i shows spectrum i. Its vertical limits come from its own intensities inside the band,
    // so panels may end up with different heights.
    for (int i = 0; i < doc.panelCount(); ++i) {
        const Spectrum& s = set.spectra[static_cast<std::size_t>(i)];
        v.setPanelRange(i, band.min, band.max,
                        kPanelLimitFactor * rangeMinClipped(s, b.first, b.end),
                        kPanelLimitFactor * rangeMax(s, b.first, b.end));
    }
    if (v.combinedGraphCreated()) v.zoomCombinedGraph(band.min, band.max);
}

}  // namespace

// Chooses the command for a finished band; 0 means that no tool claims it. Removal wins over
// cropping and cropping over zooming if several flags are set. In crop mode, positions 5 to 8
// crop, while 5 to 7 only zoom.
int bandCommand(const CVeltraneDoc& doc) {
    const ViewFlags& flags = doc.viewFlags();
    if (flags.manualRemoveMode) return kCmdRemovePeaksBand;
    if (flags.cropMode) {
        const BandIndices b = bandIndices(doc);
        return b.end - b.first > 2 ? kCmdCropBand : kCmdZoomBand;
    }
    return flags.zoomMode ? kCmdZoomBand : 0;
}

// On no menu: the views run them for a click or a band with a tool on. The manual pick and the
// removal of a band record themselves as the command line's own steps that do the same, which
// set the view's selection first (cli/PeakSteps.cpp); they work on each spectrum alone.
void registerMouseCommands(CommandRegistry& r) {
    // The step name must equal the first word that onPickPeakAtX records.
    r.add({.id = kCmdPickPeakAtX,
           .noPrompt = true,
           .handler = onPickPeakAtX,
           .commandLineStep = "add-peak",
           .stream = StreamClass::PerSpectrum,
           .processingTerm = mzml::kPeakPicking});
    r.add({.id = kCmdRemovePeaksBand,
           .noPrompt = true,
           .handler = onRemovePeaksBand,
           .commandLineStep = "remove-peaks-range",
           .stream = StreamClass::PerSpectrum,
           .processingTerm = mzml::kDataFiltering});
}

// The band's crop records itself as the crop step; the zoom changes no data.
void registerMouseBandCommands(CommandTable& t) {
    const std::pair<int, CommandHandler> commands[] = {
        {kCmdCropBand, onCropBand},
        {kCmdZoomBand, onZoomBand},
    };
    // Sets nothing but the id and the handler; the other fields of Command keep their defaults.
    for (const auto& [id, handler] : commands) {
        Command c;
        c.id = id;
        c.handler = handler;
        t.add(std::move(c));
    }
}

}  // namespace veltrane
