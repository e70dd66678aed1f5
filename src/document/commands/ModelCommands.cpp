// Model peaks... and Export > Peak Area.

#include "document/commands/ModelCommands.h"

#include <optional>
#include <string>

#include "document/CVeltraneDoc.h"
#include "document/FileMessages.h"
#include "document/dialogs/PeakAreaParams.h"
#include "document/dialogs/PeakModelParams.h"
#include "io/Export.h"
#include "io/ProjectFile.h"
#include "peaks/PeakDetection.h"
#include "peaks/PeakModel.h"
#include "preprocess/Baseline.h"

namespace veltrane {

namespace {

void onModelPeaks(CVeltraneDoc& doc) {
    if (doc.set.empty()) return;
    if (!doc.set.hasAverage()) {
        doc.message(kModelNeedsAverageMessage);
        return;
    }
    DocSettings& s = doc.settings;
    if (doc.set.spectra.front().baseline.empty()) {
        const Answer answer = doc.user().ask(kModelAskBaselineQuestion);
        if (answer == Answer::Cancel) return;
        if (answer == Answer::Yes) {
            auto wait = doc.waitCursor();
            calculateBaselines(doc.set, kModelBaselineWindow);
            s.baselineWindow = kModelBaselineWindow;
            s.methods.shownBaseline.reset();
            s.showBaseline = true;
            doc.view().drawBaselines();
        }
    }
    if (doc.set.spectra.front().peaks.empty()) {
        if (doc.user().ask(kModelAskPeaksQuestion) != Answer::Yes) return;
        auto wait = doc.waitCursor();
        pickPeaks(doc.set, s.picking());
        s.peaksPicked = true;
        doc.refreshView({});
        if (s.plotPeaks) doc.view().plotPeakBars();
    }

    PeakModelParams dlg;
    dlg.modelType = s.modelType;
    if (!doc.runDialog(dlg)) return;
    auto wait = doc.waitCursor();
    modelPeaks(doc.set, dlg.modelType);
    s.modelType = dlg.modelType;
    s.peaksModelled = true;
    doc.view().drawAllModels();
    doc.updateAllViews();
}

void onExportPeakArea(CVeltraneDoc& doc) {
    if (doc.set.empty()) return;
    if (!doc.settings.peaksModelled) {
        doc.onCommand(kCmdModelPeaks);
        if (!doc.settings.peaksModelled) return;
    }
    PeakAreaParams dlg;
    if (!doc.runDialog(dlg)) return;
    if (!(dlg.percent >= 0.0f && dlg.percent <= 100.0f)) {
        doc.message(kPercentRangeMessage);
        return;
    }
    FileDialogSpec spec;
    spec.title = "Select export peaks filename";
    spec.filter = "CSV Files (*.csv)|*.csv||";
    spec.defaultExtension = "csv";
    spec.initialName = "*.csv";
    spec.overwritePrompt = true;
    const std::optional<std::string> path = doc.user().saveFile(spec);
    if (!path || path->empty()) return;
    FileResult result = kExportNothing;
    {
        auto wait = doc.waitCursor();
        const PeakNoise noise = doc.settings.peakNoise();
        result = exportPeakAreas(doc.set, *path, dlg.percent, NumberStyle{doc.settings.tableDigits},
                                 doc.settings.tableSnr ? &noise : nullptr);
    }
    // The table must not vanish silently when its file cannot be written.
    if (result == kExportWriteFailed)
        doc.message(fileMessage(kErrorWritingToFile, *path, FileAccess::Write, result.osError));
}

}  // namespace

void registerModelCommands(CommandTable& table) {
    table.setHandler(kCmdModelPeaks, onModelPeaks);
    table.setHandler(kCmdExportPeakArea, onExportPeakArea);
}

}  // namespace veltrane
