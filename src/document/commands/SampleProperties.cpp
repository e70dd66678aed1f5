#include "document/commands/SampleProperties.h"

#include <string>
#include <vector>

#include "data/SpectrumList.h"
#include "document/CVeltraneDoc.h"
#include "document/HistoryRecorder.h"
#include "document/dialogs/SamplePropertiesParams.h"
#include "peaks/PeakDetection.h"
#include "preprocess/Baseline.h"
#include "preprocess/Smoothing.h"

namespace veltrane {

namespace {

bool applySampleProperties(CVeltraneDoc& doc, int panel) {
    SpectrumSet& set = doc.set;
    const bool isAverage = panel == kAveragePanel;
    if (!isAverage && (panel < 0 || panel >= static_cast<int>(set.spectra.size()))) {
        doc.message(std::string(kSpectrumMissingMessage));
        return false;
    }
    Spectrum& start = isAverage ? set.average : set.spectra[static_cast<std::size_t>(panel)];

    SamplePropertiesParams dlg;
    // The panel shows the spectrum at its place in the list, whatever its stored position says.
    dlg.position = isAverage ? 0 : panel + 1;
    dlg.name = start.name;
    dlg.classLabel = start.classLabel;
    dlg.description = start.description;
    dlg.smoothWidth = isAverage ? 0 : 8;
    dlg.lineType = start.lineType;
    if (!doc.runDialog(dlg)) return false;
    if (isAverage) return dlg.copyToClipboard;
    // The fields are stored whatever else happens below.
    doc.setModified(true);
    const unsigned long snapshotsBefore = set.snapshotCount();
    // The history's line: the step with every field the dialog was confirmed with, which sets
    // them all again (the clipboard copy changes no data and is left out).
    std::vector<std::string> line{"set-properties", std::to_string(panel + 1)};
    if (const auto words = dialogArguments(dlg)) {
        for (std::size_t k = 0; k + 1 < words->size(); k += 2)
            if ((*words)[k] != "--copy") line.insert(line.end(), {(*words)[k], (*words)[k + 1]});
    }

    int at = panel;
    {
        Spectrum& s = set.spectra[static_cast<std::size_t>(at)];
        if (!dlg.name.empty() && dlg.name != s.name) s.name = dlg.name;
        s.classLabel = dlg.classLabel;
        s.description = dlg.description;
        s.lineType = dlg.lineType;
    }
    IDocView& v = doc.view();
    if (dlg.position != at + 1) {
        if (set.moveSpectrum(at, dlg.position - 1)) {
            at = dlg.position - 1;
            v.redrawPanels(true, doc.settings.fastDraw);
            if (doc.settings.peaksPicked) v.labelPeaks();
        } else {
            doc.message("New position does not exist");
        }
    }
    // The processing acts on the spectrum itself, wherever the move put it.
    Spectrum& s = set.spectra[static_cast<std::size_t>(at)];
    if (dlg.subtractBaseline) {
        estimateBaseline(s, dlg.baselineWindow);
        subtractBaseline(s);
    }
    if (dlg.smooth) smoothSavitzkyGolay(s.intensities, dlg.smoothWidth);
    if (dlg.subtractBaseline || dlg.smooth) {
        if (!s.peaks.empty()) {
            detectPeaks(s, s.lastPickWindow, s.lastPickCutoff, s.lastPickHeightRatio);
            v.labelPanelPeaks(at);
        }
        v.drawPanel(at, false, doc.settings.fastDraw, doc.settings.barGraph);
    }
    doc.appendToHistory(line, set.snapshotCount() != snapshotsBefore);
    return dlg.copyToClipboard;
}

}  // namespace

bool runSampleProperties(CVeltraneDoc& doc, int panel) {
    // Starts as false so that a run that ends before the assignment asks for no copy.
    bool copy = false;
    doc.runGuarded(SamplePropertiesParams().title(), [&] {
        copy = applySampleProperties(doc, panel);
        // Outside the command table: the noise curves are brought up here.
        doc.refreshNoise();
    });
    return copy;
}

}  // namespace veltrane
