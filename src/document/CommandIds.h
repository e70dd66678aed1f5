#pragma once

// Every command id a document window routes to the document. The values are those of the menus,
// toolbar and accelerators, so the desktop layer can map its actions one to one.

namespace veltrane {

enum CommandId : int {
    // File
    kCmdFileNew = 57600,
    kCmdFileOpen = 57601,
    kCmdFileClose = 57602,
    kCmdFileSave = 57603,
    kCmdFileSaveAs = 57604,
    kCmdImportFile = 133,
    kCmdImportFolder = 134,
    kCmdImportAverage = 181,
    kCmdExportSingle = 136,
    kCmdExportSeparate = 163,
    kCmdExportAverage = 182,
    kCmdExportPeakIntensity = 221,
    kCmdExportPeakArea = 32813,
    kCmdExportModel = 32818,
    kCmdExportMzml = 32830,
    // Processing history as a recipe: written from the history, or run on the set
    kCmdSaveRecipe = 32850,
    kCmdApplyRecipe = 32851,
    kCmdFilePrint = 57607,
    kCmdPrintSetup = 57606,
    kCmdRecentFile = 57616,
    kCmdAppExit = 57665,
    // Edit
    kCmdUndoProcess = 57643,
    kCmdUndoZoom = 146,
    kCmdUndoAllProcesses = 140,
    kCmdUndoAllZoom = 148,
    kCmdEditCopy = 57634,
    // View
    kCmdViewToolbar = 59392,
    kCmdViewStatusBar = 59393,
    kCmdViewAverage = 141,
    kCmdViewBaseline = 32809,
    kCmdViewLine = 150,
    kCmdViewBar = 151,
    kCmdViewStacked = 185,
    kCmdViewOverlapping = 198,
    kCmdAutoScale = 192,
    kCmdFastDraw = 216,
    // Spectrum
    kCmdPickPeaks = 152,
    kCmdManualPickPeak = 190,
    kCmdRemovePeaks = 157,
    kCmdManualRemovePeaks = 194,
    kCmdPlotPeaks = 160,
    kCmdModelPeaks = 32811,
    kCmdTrack = 143,
    kCmdZoomIn = 142,
    kCmdCrop = 164,
    kCmdCropFrom = 196,
    kCmdRemoveSpectrum = 165,
    kCmdGenerateAverage = 178,
    kCmdMergeAverage = 180,
    // Processing
    kCmdNormalizeTic = 138,
    kCmdRescalePositive = 199,
    kCmdRemoveNegative = 200,
    kCmdRelativeIntensities = 139,
    kCmdSubtractBaseline = 188,
    kCmdScale = 186,
    kCmdSmooth = 176,
    kCmdDenoise = 32814,
    kCmdBinSpectra = 168,
    kCmdAlignPeakMatching = 158,
    kCmdAlignPafft = 209,
    kCmdAlignRafft = 219,
    kCmdAlignCombined = 212,
    // Baselines and peak detection of the literature (beside the program's own)
    kCmdBaselineSnip = 32840,
    kCmdBaselineTopHat = 32841,
    kCmdBaselineMedian = 32842,
    kCmdDetectPeaksSnr = 32843,
    kCmdViewNoise = 32844,
    // Tools
    kCmdCombineSpectra = 201,
    kCmdSubtractSpectra = 202,
    kCmdEvaluateDataset = 32817,
    // Window and Help
    kCmdWindowNew = 57648,
    kCmdWindowCascade = 57650,
    kCmdWindowTile = 57651,
    kCmdWindowArrange = 57649,
    kCmdHelpTopics = 57667,
    kCmdAppAbout = 57664,
    // Commands on no menu
    kCmdAlignChoice = 215,
    kCmdContextHelp = 57669,
    kCmdHelp = 57670,
    kCmdCompareSpectra = 205,
    kCmdCompareAll = 208,
    kCmdCorrelograph = 217,
    // Accelerators of the framework that no handler serves: the document does not take them.
    kCmdEditCut = 57635,
    kCmdEditPaste = 57637,
    kCmdNextPane = 57680,
    kCmdPrevPane = 57681,
};

}  // namespace veltrane
