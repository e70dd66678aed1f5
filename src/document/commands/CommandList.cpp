// Every command id of a document window with its menu text, its empty-set rule and its check
// rule. Handlers come from the command groups; until a group serves an id, the id is routed to
// a handler that does nothing and is listed as pending.

#include <iterator>

#include "document/CVeltraneDoc.h"

namespace veltrane {

#define VELTRANE_COMMAND_GROUP(name) void register##name##Commands(CommandTable& table);
#include "document/commands/CommandGroups.def"
#undef VELTRANE_COMMAND_GROUP

namespace {

enum EntryFlags : unsigned {
    kPending = 1u,    // behaviour not there yet
    kOnEmpty = 2u,    // runs on a document without spectra
    kFramework = 4u,  // served by the desktop framework
};

struct Entry {
    int id;
    const char* text;
    unsigned flags;
};

constexpr Entry kEntries[] = {
    {kCmdFileNew, "&New", kFramework | kOnEmpty},
    {kCmdFileOpen, "&Open...", kPending | kOnEmpty},
    {kCmdFileClose, "&Close", kFramework | kOnEmpty},
    {kCmdFileSave, "&Save", kPending},
    {kCmdFileSaveAs, "Save &As...", kPending},
    {kCmdImportFile, "&File", kPending | kOnEmpty},
    {kCmdImportFolder, "F&older", kPending | kOnEmpty},
    {kCmdImportAverage, "&Average (Reference) Spectrum", kPending | kOnEmpty},
    {kCmdExportSingle, "&Single File", kPending},
    {kCmdExportSeparate, "Se&parate Files", kPending},
    {kCmdExportAverage, "&Average (Reference) Spectrum", kPending},
    {kCmdExportPeakIntensity, "Peak &Intensity", kPending},
    {kCmdExportPeakArea, "Peak A&rea", kPending},
    {kCmdExportModel, "Spectra &Model", kPending},
    {kCmdExportMzml, "m&zML...", kPending},
    {kCmdSaveRecipe, "Save as &Recipe...", kPending},
    {kCmdApplyRecipe, "Appl&y Recipe...", kPending},
    {kCmdFilePrint, "&Print...", kPending},
    {kCmdRecentFile, "Recent File", kFramework | kOnEmpty},
    {kCmdAppExit, "E&xit", kFramework | kOnEmpty},
    {kCmdUndoProcess, "&Undo Process ", kPending},
    {kCmdUndoZoom, "Undo &Zoom ", kPending},
    {kCmdUndoAllProcesses, "Undo all &process(es)", kPending},
    {kCmdUndoAllZoom, "Undo &all zoom", kPending},
    {kCmdEditCopy, "&Copy", kPending},
    {kCmdViewToolbar, "&Toolbar", kFramework | kOnEmpty},
    {kCmdViewStatusBar, "&Status Bar", kFramework | kOnEmpty},
    {kCmdViewAverage, "&Average Spectrum", kPending},
    {kCmdViewBaseline, "&Baseline", kPending},
    {kCmdViewNoise, "&Noise...", kPending},
    {kCmdViewLine, "Line graph", kPending},
    {kCmdViewBar, "Bar graph", kPending},
    {kCmdViewStacked, "Stacked graph", kPending},
    {kCmdViewOverlapping, "&Overlapping graph", kPending},
    {kCmdAutoScale, "A&uto scale", kPending},
    {kCmdFastDraw, "Fastdraw", kPending | kOnEmpty},
    {kCmdPickPeaks, "&Pick peaks...", kPending},
    {kCmdManualPickPeak, "M&anual pick peak", kPending},
    {kCmdRemovePeaks, "&Remove peaks", kPending},
    {kCmdManualRemovePeaks, "Manual remove peaks", kPending},
    {kCmdPlotPeaks, "P&lot peaks", kPending},
    {kCmdModelPeaks, "M&odel peaks...", kPending},
    {kCmdTrack, "&Track", kPending | kOnEmpty},
    {kCmdZoomIn, "&Zoom In", kPending | kOnEmpty},
    {kCmdCrop, "&Crop", kPending | kOnEmpty},
    {kCmdCropFrom, "Crop f&rom...", kPending},
    {kCmdRemoveSpectrum, "Remove &spectrum...", kPending},
    {kCmdGenerateAverage, "&Generate average spectrum", kPending},
    {kCmdMergeAverage, "&Merge with average spectrum", kPending},
    {kCmdNormalizeTic, "Normalize &TIC", kPending},
    {kCmdRescalePositive, "Rescale to &positive", kPending},
    {kCmdRemoveNegative, "Remove negative", kPending},
    {kCmdRelativeIntensities, "&Relative intensities", kPending},
    {kCmdSubtractBaseline, "Subtract baseline", kPending},
    {kCmdScale, "Scale...", kPending},
    {kCmdSmooth, "&Smooth...", kPending},
    {kCmdDenoise, "Den&oise...", kPending},
    {kCmdBinSpectra, "&Bin spectra...", kPending},
    {kCmdBaselineSnip, "SNIP baseline...", kPending},
    {kCmdBaselineTopHat, "TopHat baseline...", kPending},
    {kCmdBaselineMedian, "Median baseline...", kPending},
    {kCmdDetectPeaksSnr, "Detect peaks (S/N)...", kPending},
    {kCmdAlignPeakMatching, "Peak matching method...", kPending},
    {kCmdAlignPafft, "PAFFT correlation method...", kPending},
    {kCmdAlignRafft, "RAFFT correlation method...", kPending},
    {kCmdAlignCombined, "FFT/Peak matching combined method...", kPending},
    {kCmdCombineSpectra, "&Combine spectra...", kPending},
    {kCmdSubtractSpectra, "&Subtract spectra...", kPending},
    {kCmdEvaluateDataset, "&Evaluate dataset...", kPending},
    {kCmdCohortClasses, "Read &classes...", kPending},
    {kCmdCohortGroups, "Read &groups...", kPending},
    {kCmdCohortSetClass, "&Set class...", kPending},
    {kCmdCohortAverageGroups, "&Average groups", kPending},
    {kCmdCohortDetectPeaks, "&Detect peaks of every spectrum...", kPending},
    {kCmdCohortBinPeaks, "&Bin peaks...", kPending},
    {kCmdCohortFilterPeaks, "&Filter peaks...", kPending},
    {kCmdCohortExportMatrix, "Export peak &matrix...", kPending},
    {kCmdCohortPeakStats, "Peak s&tatistics...", kPending},
    {kCmdCohortPca, "&PCA...", kPending},
    {kCmdCohortClassify, "Cl&assify...", kPending},
    {kCmdCohortQc, "&Quality control...", kPending},
    {kCmdWindowNew, "&New Window", kFramework | kOnEmpty},
    {kCmdWindowCascade, "&Cascade", kFramework | kOnEmpty},
    {kCmdWindowTile, "&Tile", kFramework | kOnEmpty},
    {kCmdWindowArrange, "&Arrange Icons", kFramework | kOnEmpty},
    {kCmdHelpTopics, "&Help Topics", kFramework | kOnEmpty},
    {kCmdAppAbout, "&About Veltrane...", kFramework | kOnEmpty},
    {kCmdAlignChoice, "", kPending},
    {kCmdContextHelp, "", kFramework | kOnEmpty},
    {kCmdHelp, "", kFramework | kOnEmpty},
    {kCmdCompareSpectra, "", kPending},
    {kCmdCompareAll, "", kPending},
    {kCmdCorrelograph, "", kPending},
};

// A check rule that shows a document setting.
template <bool DocSettings::*Flag>
bool settingIsOn(const CVeltraneDoc& doc) {
    return doc.settings.*Flag;
}

// A check rule that shows a tool flag of the first view.
template <bool ViewFlags::*Flag>
bool viewFlagIsOn(const CVeltraneDoc& doc) {
    return doc.viewFlags().*Flag;
}

void addCheckRules(CommandTable& t) {
    t.setCheck(kCmdViewAverage, settingIsOn<&DocSettings::showAverage>);
    t.setCheck(kCmdViewBaseline, settingIsOn<&DocSettings::showBaseline>);
    t.setCheck(kCmdViewNoise,
               [](const CVeltraneDoc& doc) { return doc.settings.methods.showNoise; });
    // The four view modes form a radio group: exactly one flag is true.
    t.setCheck(kCmdViewLine, settingIsOn<&DocSettings::lineGraph>);
    t.setCheck(kCmdViewBar, settingIsOn<&DocSettings::barGraph>);
    t.setCheck(kCmdViewStacked, settingIsOn<&DocSettings::stackedGraph>);
    t.setCheck(kCmdViewOverlapping, settingIsOn<&DocSettings::overlappingGraph>);
    t.setCheck(kCmdFastDraw, settingIsOn<&DocSettings::fastDraw>);
    t.setCheck(kCmdPlotPeaks, settingIsOn<&DocSettings::plotPeaks>);
    t.setCheck(kCmdManualPickPeak, viewFlagIsOn<&ViewFlags::manualPickMode>);
    t.setCheck(kCmdManualRemovePeaks, viewFlagIsOn<&ViewFlags::manualRemoveMode>);
    t.setCheck(kCmdTrack, viewFlagIsOn<&ViewFlags::trackMode>);
    t.setCheck(kCmdZoomIn, viewFlagIsOn<&ViewFlags::zoomMode>);
    t.setCheck(kCmdCrop, viewFlagIsOn<&ViewFlags::cropMode>);
}

}  // namespace

void registerAllCommands(CommandTable& table) {
    for (const Entry& e : kEntries) {
        Command c;
        c.id = e.id;
        c.text = e.text;
        c.handler = [](CVeltraneDoc&) {};
        c.pending = (e.flags & kPending) != 0;
        c.worksOnEmpty = (e.flags & kOnEmpty) != 0;
        c.framework = (e.flags & kFramework) != 0;
        table.add(std::move(c));
    }
    addCheckRules(table);
#define VELTRANE_COMMAND_GROUP(name) register##name##Commands(table);
#include "document/commands/CommandGroups.def"
#undef VELTRANE_COMMAND_GROUP
}

}  // namespace veltrane
