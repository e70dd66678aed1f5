// Import File, Import Folder, Import Average, the exports, Open, Save and Save As.

#include "document/commands/FileCommands.h"

#include <filesystem>
#include <string>

#include "data/Progress.h"
#include "document/CVeltraneDoc.h"
#include "document/CommandRegistry.h"
#include "document/DocumentHistory.h"
#include "io/ProjectLabels.h"
#include "document/FileMessages.h"
#include "document/PeakBaselineModelSteps.h"
#include "document/commands/AverageCommands.h"
#include "document/commands/SpectrumFormats.h"
#include "document/dialogs/AxisReconcileParams.h"
#include "io/Export.h"
#include "io/ProjectFile.h"
#include "io/TextImport.h"
#include "io/formats/SpectrumImport.h"
#include "preprocess/Baseline.h"

namespace veltrane {

namespace {

constexpr const char* kErrorReading = "Error reading file";
constexpr const char* kErrorWriting = "Error writing to file";
constexpr const char* kNotRecognised =
    "File format not recognised - refer to helpfile for file format";
constexpr const char* kNothingImported = "No spectra were imported: the file holds none.";
constexpr const char* kCsvFilter = "CSV Files (*.csv)|*.csv";
constexpr const char* kVtnFilter = "VTN Files (*.vtn)|*.vtn";

// A format reader's fault, with the file and the system's reason on a second line when a system
// call failed rather than the data (a read error of the disk, say).
std::string formatFault(const std::string& note, const std::string& path, FileAccess access,
                        int osError) {
    // An empty note means the reader gave no reason of its own, so the general text stands in for
    // it.
    const std::string text = note.empty() ? std::string(kNotRecognised) : note;
    return osError != 0 ? fileMessage(text, path, access, osError) : text;
}

// Asks the document's user how to bring a file on another x axis onto the set's.
class DocRescaleAsker final : public IRescaleAsker {
public:
    explicit DocRescaleAsker(CVeltraneDoc& doc) : doc_(doc) {}
    // The answers are copied back only when the dialog is confirmed; on a refusal the caller's
    // choice stays as it was.
    bool ask(AxisReconcileChoice& dialog) override {
        AxisReconcileParams form;
        form.answers = dialog;
        if (!doc_.runDialog(form)) return false;
        dialog = form.answers;
        return true;
    }

private:
    // Not owned: the document must outlive the asker. The import handlers keep theirs as a local
    // variable for one import.
    CVeltraneDoc& doc_;
};

// Shared by the exports that write one CSV file. The dialog itself asks before overwriting, so the
// handlers put no question of their own.
FileDialogSpec saveCsv(const char* title) {
    return {.title = title,
            .filter = kCsvFilter,
            .defaultExtension = "csv",
            .initialName = "*.csv",
            .overwritePrompt = true};
}

// Short x axes read better as bars; otherwise the bar look of the panels is kept.
void applyBarModeRule(CVeltraneDoc& doc) {
    // With 79 points in line mode the panels switch to bars; with 80 they keep their style. If
    // bars are already selected the command would return at once and leave freshly drawn panels
    // without the bar style, so that case goes to reapplyBarMode instead.
    if (doc.set.xAxis.size() < 80 && !doc.settings.barGraph)
        doc.onCommand(kCmdViewBar);
    else
        doc.reapplyBarMode();
}

// The zoom history goes first, since its steps belong to the data before the import. The bar rule
// comes last because it sets the line style of panels that must already be drawn.
void refreshAfterImport(CVeltraneDoc& doc) {
    IDocView& v = doc.view();
    v.resetZoomHistory();
    v.redrawPanels(true, doc.settings.fastDraw);
    v.drawCombinedGraph(doc.settings.fastDraw);
    v.layoutPanels(v.windowWidth() - 20);
    applyBarModeRule(doc);
}

// Each failure leaves through its own case with at most one message, before names, baselines or
// views are touched. Only an import that really added spectra reaches the refresh at the end.
void onImportFile(CVeltraneDoc& doc) {
    const auto path = doc.user().openFile({.title = "Select single input file",
                                           .filter = kSpectrumFilesFilter,
                                           .defaultExtension = "csv",
                                           .initialName = "*.*"});
    if (!path || path->empty()) return;
    SpectrumSet& set = doc.set;
    // Remembered before the import runs, so it holds even if the file turns out unreadable.
    // onExportSeparate opens its folder dialog there.
    doc.settings.lastImportFolder = std::filesystem::path(*path).parent_path().string();
    // Has to be asked before the import, which fills the x axis. An empty axis means that this
    // file sets the grid and later also the axis titles.
    const bool firstLoad = set.xAxis.empty();
    // Index of the first spectrum this file adds. With 3 spectra held and 2 imported, before is 3
    // and the size becomes 5, so the steps below handle spectra 3 and 4 and leave 0 to 2 alone.
    const std::size_t before = firstLoad ? 0 : set.spectra.size();
    auto wait = doc.waitCursor();
    DocRescaleAsker asker(doc);
    std::string note;  // a fault of the file's format, or what it left out
    AxisTitles titles;
    const FileResult result = importSpectrumFile(set, *path, firstLoad, &asker, note, &titles);
    switch (result.code) {
        case kImportCannotOpen:
            doc.message(fileMessage(kErrorReading, *path, FileAccess::Read, result.osError));
            return;
        case kImportNotSpectra:
            doc.message(formatFault(note, *path, FileAccess::Read, result.osError));
            return;
        case kImportOutOfMemory:
            doc.message(kNotEnoughMemoryToRead);
            return;
        case kImportGridRefused:
            return;  // the dialog already refused the grid
        default:
            break;
    }
    if (set.spectra.size() == before) {
        // A file that adds nothing must not pass for a successful import.
        doc.message(note.empty() ? std::string(kNothingImported) : note);
        return;
    }
    // Spectra were added, so the note is only a notice about what was left out, and the import
    // goes on.
    if (!note.empty()) doc.message(note, MessageKind::Notice);
    // The file that starts the set names its axes; files added later are put on them.
    if (firstLoad) doc.axisTitles = titles;
    nameImportedSpectra(set, before, *path);
    if (set.spectra.size() - before > 1 && doc.settings.showBaseline)
        for (std::size_t k = before; k < set.spectra.size(); ++k)
            estimateShownBaseline(doc, set.spectra[k]);
    refreshAfterImport(doc);
}

void onImportFolder(CVeltraneDoc& doc) {
    const auto folder = doc.user().pickFolder("Select Folder for import...", "");
    if (!folder) return;
    auto wait = doc.waitCursor();
    doc.settings.lastImportFolder = *folder;
    DocRescaleAsker asker(doc);
    const std::size_t before = doc.set.spectra.size();
    std::string note;
    const FileResult result = importSpectrumFolder(doc.set, *folder, &asker, note);
    switch (result.code) {
        case kImportCannotOpen:
            doc.message(fileMessage(kErrorReading, *folder, FileAccess::Folder, result.osError));
            return;
        case kImportDoesNotFit:
            doc.message("Folder does not contain spectrum files");
            return;
        case kImportOutOfMemory:
            doc.message(kNotEnoughMemoryToRead);
            return;
        case kImportGridRefused:
            return;
        case kImportNotSpectra:
            doc.message(formatFault(note, *folder, FileAccess::Folder, result.osError));
            // A file of the new formats adds nothing; a two-column file that stops the import
            // leaves the earlier files' spectra, which are shown.
            if (!note.empty() && doc.set.spectra.size() == before) return;
            break;
        default:
            if (doc.set.spectra.size() == before) {
                doc.message(note.empty() ? std::string(kNothingImported) : note);
                return;
            }
            if (!note.empty()) doc.message(note, MessageKind::Notice);
            break;
    }
    // A folder of many files names no axes of its own.
    if (before == 0) doc.axisTitles = AxisTitles();
    refreshAfterImport(doc);
}

void onImportAverage(CVeltraneDoc& doc) {
    SpectrumSet& set = doc.set;
    if (set.empty()) {
        doc.message("Please load data spectrum first.");
        return;
    }
    if (set.hasAverage())
        doc.message("Existing average spectrum may be replaced.", MessageKind::Notice);
    const auto path =
        doc.user().openFile({.title = "Select average spectrum input file",
                             .filter = "CSV Files (*.csv)|*.csv||All Files (*.*)|*.*||",
                             .defaultExtension = "csv",
                             .initialName = "*.*"});
    if (!path || path->empty()) return;
    auto wait = doc.waitCursor();
    std::string note;
    const FileResult result = loadAverage(set, *path, &note);
    switch (result.code) {
        case kImportNotSpectra:
            doc.message(note);
            return;
        case kImportCannotOpen:
            doc.message(fileMessage(kErrorReading, *path, FileAccess::Read, result.osError));
            return;
        case kImportDoesNotFit:
            doc.message("Range of new spectrum does not match existing spectra");
            return;
        case kImportOutOfMemory:
            doc.message(kNotEnoughMemoryToRead);
            return;
        default:
            break;
    }
    if (doc.settings.showBaseline) estimateAverageBaseline(doc);
    doc.settings.showAverage = true;
    showAverageInPanel(doc);
    carryPeaksToAverage(doc, true);
    IDocView& v = doc.view();
    if (doc.settings.plotPeaks) v.plotPanelPeakBars(kAveragePanel);
    v.layoutPanels(v.windowWidth() - 20);
    doc.updateAllViews();
    v.drawCombinedGraph(doc.settings.fastDraw);
    applyBarModeRule(doc);
}

NumberStyle tableStyle(const CVeltraneDoc& doc) { return NumberStyle{doc.settings.tableDigits}; }

// A table that could not be written completely is said so rather than passed over.
void reportWrite(CVeltraneDoc& doc, FileResult result, const std::string& path, FileAccess access) {
    // Only a failed write is reported here; with any other result the export ends without a
    // message.
    if (result == kExportWriteFailed)
        doc.message(fileMessage(kErrorWriting, path, access, result.osError));
}

void onExportSingle(CVeltraneDoc& doc) {
    const auto path = doc.user().saveFile(saveCsv("Select filename"));
    if (!path || path->empty()) return;
    auto wait = doc.waitCursor();
    reportWrite(doc, exportSingleFile(doc.set, *path, false, tableStyle(doc)), *path, FileAccess::Write);
}

void onExportSeparate(CVeltraneDoc& doc) {
    const auto folder =
        doc.user().pickFolder("Select Folder for export...", doc.settings.lastImportFolder);
    if (!folder) return;
    auto wait = doc.waitCursor();
    std::vector<std::string> renamed;
    reportWrite(doc, exportSeparateFiles(doc.set, *folder, &renamed, tableStyle(doc)), *folder, FileAccess::Folder);
    if (!renamed.empty()) doc.message(separateFilesRenamedNotice(renamed), MessageKind::Notice);
}

void onExportAverage(CVeltraneDoc& doc) {
    if (!doc.set.hasAverage()) {
        doc.message("No average spectrum to export");
        return;
    }
    const auto path = doc.user().saveFile(saveCsv("Select average spectrum output filename"));
    if (!path || path->empty()) return;
    auto wait = doc.waitCursor();
    const FileResult written = exportAverage(doc.set, *path, tableStyle(doc));
    if (written != kExportWritten)
        doc.message(fileMessage("Average spectrum exporting failed", *path, FileAccess::Write,
                                written.osError));
}

constexpr const char* kNoPeaksToExportMessage =
    "No peaks were found to export. Pick peaks with other settings, or detect them by S/N, "
    "first.";

// Whether every spectrum has a peak list of the same length, as the table's rows need.
bool peakListsParallel(const SpectrumSet& set) {
    const std::size_t n = set.spectra.front().peaks.size();
    if (n == 0) return false;
    for (const Spectrum& s : set.spectra)
        if (s.peaks.size() != n) return false;
    return true;
}

void onExportPeakIntensity(CVeltraneDoc& doc) {
    // An export writes the peaks the set has; when they are missing or not parallel, they are
    // picked first by Pick peaks itself, with its dialog, so the change is a command of its
    // own: shown, marked as a change and undoable, never done behind the person's back.
    if (!peakListsParallel(doc.set)) {
        const std::size_t before = doc.history.revision();
        // The way the last peaks were made: an S/N detection is not swapped for Pick peaks.
        doc.onCommand(doc.settings.peaksBySnr ? kCmdDetectPeaksSnr : kCmdPickPeaks);
        if (!peakListsParallel(doc.set)) {
            // A pick that ran and found nothing: writing nothing without a word would pass the
            // export off as done. A cancelled pick is the person's own choice.
            if (doc.history.revision() != before) doc.message(kNoPeaksToExportMessage);
            return;
        }
    }
    const auto path = doc.user().saveFile(saveCsv("Select export peaks filename"));
    if (!path || path->empty()) return;
    auto wait = doc.waitCursor();
    const PeakNoise noise = doc.settings.peakNoise();
    reportWrite(doc,
                exportPeakIntensities(doc.set, *path, doc.settings.picking(), tableStyle(doc),
                                      doc.settings.tableSnr ? &noise : nullptr),
                *path, FileAccess::Write);
}

void onExportModel(CVeltraneDoc& doc) {
    const auto path = doc.user().saveFile(saveCsv("Select filename"));
    if (!path || path->empty()) return;
    auto wait = doc.waitCursor();
    reportWrite(doc, exportModel(doc.set, *path, tableStyle(doc)), *path, FileAccess::Write);
}

// Display settings that follow from what a project holds.
void settingsFromProject(CVeltraneDoc& doc) {
    const SpectrumSet& set = doc.set;
    DocSettings& s = doc.settings;
    // A baseline the average kept after the spectra lost theirs is not shown on it alone.
    doc.settleShownBaseline();
    if (!set.empty()) {
        const Spectrum& first = set.spectra.front();
        if (!first.peaks.empty()) {
            s.peaksPicked = true;
            if (first.peaks.front().amplitude != 0.0) s.peaksModelled = true;
        }
    }
    if (set.hasAverage()) s.showAverage = true;
}

// Shared by Open and openProjectByPath. Unlike the refresh after an import it applies no bar rule,
// so a project with a short x axis does not switch to bars by itself.
void refreshAfterOpen(CVeltraneDoc& doc) {
    IDocView& v = doc.view();
    v.redrawPanels(true, doc.settings.fastDraw);
    v.drawCombinedGraph(doc.settings.fastDraw);
    v.labelPeaks();
    v.layoutPanels(v.windowWidth() - 20);
}

// Why a project was not opened: the system's reason, or what is wrong with its content.
std::string projectFault(const std::string& path, const FileResult& opened,
                         const std::string& fault) {
    const std::string message = fileMessage(kErrorReading, path, FileAccess::Read, opened.osError);
    // A reason of the system's (a folder, no permission) comes first and says it all.
    if (fault.empty() || message != std::string(kErrorReading) + "\n" + path) return message;
    return message + ": " + fault;
}

void onOpen(CVeltraneDoc& doc) {
    if (!doc.set.empty()) {
        doc.message("File already opened. Create new document first.");
        return;
    }
    const auto path = doc.user().openFile({.title = "Select File to Open",
                                           .filter = kVtnFilter,
                                           .defaultExtension = "vtn",
                                           .initialName = "*.vtn"});
    if (!path || path->empty()) return;
    auto wait = doc.waitCursor();
    FileResult opened = 0;
    std::string fault;
    try {
        opened = openProject(doc.set, *path, &doc.axisTitles, &fault);
    } catch (const OperationCancelled&) {
        doc.message(openCancelledMessage(*path), MessageKind::Notice);
        throw;  // the command stopped short: nothing changed, nothing to mark
    }
    if (!opened) {
        doc.message(projectFault(*path, opened, fault));
        return;
    }
    settingsFromProject(doc);
    readHistoryOfProject(doc, *path);
    refreshAfterOpen(doc);
    doc.settings.projectPath = *path;
    doc.setModified(false);
}

// The project and its history in one write of the file.
// The text labels follow as a member of their own (only when there are any).
FileResult saveWithHistory(const CVeltraneDoc& doc, const std::string& path) {
    FileResult saved = 0;
    if (doc.history.entries().empty()) {
        saved = saveProject(doc.set, path, doc.axisTitles);
    } else {
        const std::string history = doc.history.toText();
        saved = saveProject(doc.set, path, doc.axisTitles, &history);
    }
    if (saved && !writeProjectLabels(path, doc.set)) return FileResult(0);
    return saved;
}

void onSaveAs(CVeltraneDoc& doc) {
    const auto path = doc.user().saveFile({.title = "Save As",
                                           .filter = kVtnFilter,
                                           .defaultExtension = "vtn",
                                           .initialName = "*.vtn",
                                           .overwritePrompt = true});
    if (!path || path->empty()) return;
    auto wait = doc.waitCursor();
    const FileResult saved = saveWithHistory(doc, *path);
    if (saved) {
        // The project now lives there: Save writes there next time.
        doc.settings.projectPath = *path;
        doc.setModified(false);
        doc.recordAsStep({"save", *path});
    } else {
        doc.message(fileMessage(kErrorWriting, *path, FileAccess::Write, saved.osError));
    }
}

// Without a project file yet, Save asks for one as Save As does, so an import is never left
// with a Save that silently does nothing.
void onSave(CVeltraneDoc& doc) {
    if (doc.settings.projectPath.empty()) {
        onSaveAs(doc);
        return;
    }
    auto wait = doc.waitCursor();
    const FileResult saved = saveWithHistory(doc, doc.settings.projectPath);
    if (saved) {
        doc.setModified(false);
        doc.recordAsStep({"save", doc.settings.projectPath}, {doc.settings.projectPath});
    } else {
        doc.message(
            fileMessage(kErrorWriting, doc.settings.projectPath, FileAccess::Write, saved.osError));
    }
}

}  // namespace

std::string openCancelledMessage(const std::string& path) {
    return "Opening " + std::filesystem::path(path).filename().string() +
           " was cancelled; nothing was read.";
}

ProjectOpen openProjectByPath(CVeltraneDoc& doc, const std::string& path) {
    auto wait = doc.waitCursor();
    FileResult opened = 0;
    std::string fault;
    try {
        opened = openProject(doc.set, path, &doc.axisTitles, &fault);
    } catch (const OperationCancelled&) {
        doc.message(openCancelledMessage(path), MessageKind::Notice);
        return ProjectOpen::kCancelled;
    }
    if (!opened) {
        doc.message(projectFault(path, opened, fault));
        return ProjectOpen::kFailed;
    }
    // The average the project holds stays, as with Open: a later Save must not drop it.
    settingsFromProject(doc);
    readHistoryOfProject(doc, path);
    refreshAfterOpen(doc);
    doc.settings.projectPath = path;
    doc.setModified(false);
    return ProjectOpen::kOpened;
}

// What the readers take; messages about unrecognised files point here.
constexpr const char* kFormatsHelp =
    "File formats:\n"
    "  Spectrum table (import-file): plain text, cells separated by commas, tabs or spaces.\n"
    "    Optional header lines first; the last header line names the spectra. Then one row\n"
    "    per point: the x value (m/z), then one intensity per spectrum. Every cell of a data\n"
    "    row must be a number; x rises from row to row.\n"
    "  Other formats (import-file, import-folder): mzML, imzML, mzXML, Bruker flex (fid),\n"
    "    Ciphergen XML, mMass documents, and any of them compressed or in an archive.\n"
    "  Folder (import-folder): every spectrum file of the folder and its subfolders; a .csv\n"
    "    or .txt file holds one spectrum as two columns, x and intensity.\n"
    "  Average (import-average): two columns on the set's x axis, optionally headed\n"
    "    Avg,<count>.";

// The File menu's imports and projects, and the table exports of File > Export. The command
// line lists the steps in this order, the reading steps first (the group comes first).
void registerFileCommands(CommandRegistry& r) {
    // The imports ask how to bring a file on another x axis onto the set's.
    r.add({.id = kCmdImportFile,
           .text = "&File",
           .menu = {.popup = "Import"},
           .prompt = "Import from single file (file may contain one spectrum or multiple spectra)",
           .tooltip = "Import single file",
           .toolbar = {.after = kCmdFileSave, .separatorBefore = true},
           .dialog = dialogFactory<AxisReconcileParams>(),
           .handler = onImportFile,
           .worksOnEmpty = true,
           .step = {.name = "import-file",
                    .help = "Read a spectrum file: a table (x column, one column per spectrum) "
                            "or any supported format",
                    .path = "path",
                    .pathHelp = "Spectrum file to read: a table, mzML, imzML, mzXML, Bruker fid, "
                                "Ciphergen XML, mMass, or any of them compressed",
                    .footer = kFormatsHelp},
           .path = StepPath::ReadsInput,
           .helpHeading = "Axis reconciliation"});
    r.add({.id = kCmdImportFolder,
           .text = "F&older",
           .menu = {.popup = "Import"},
           .prompt = "Import from folder containing spectrum files",
           .tooltip = "Import folder",
           .toolbar = {.after = kCmdImportFile},
           .dialog = dialogFactory<AxisReconcileParams>(),
           .handler = onImportFolder,
           .worksOnEmpty = true,
           .step = {.name = "import-folder",
                    .help = "Read every spectrum file of a folder tree",
                    .path = "dir",
                    .pathHelp = "Folder whose spectrum files are read (two-column .csv and .txt "
                                "tables, Bruker fid, mzML, ...), subfolders first",
                    .footer = kFormatsHelp},
           .path = StepPath::ReadsInput,
           .helpHeading = "Axis reconciliation"});
    r.add({.id = kCmdImportAverage,
           .text = "&Average (Reference) Spectrum",
           .menu = {.popup = "Import"},
           .prompt = "Import file containing an average spectrum",
           .tooltip = "Import average spectrum",
           .toolbar = {.after = kCmdImportFolder},
           .handler = onImportAverage,
           .worksOnEmpty = true,
           .step = {.name = "import-average",
                    .help = "Read the average (reference) spectrum",
                    .path = "path",
                    .pathHelp = "Two-column average spectrum, optionally headed Avg,<count>",
                    .footer = kFormatsHelp},
           .path = StepPath::ReadsData});
    // Save writes the project the set came from (asking for one as Save As does when there is
    // none yet). It has no step of its own: its handler says the history's line, Save As's step
    // with the project written.
    r.add({.id = kCmdFileSave,
           .text = "&Save",
           .menu = {.after = kCmdFileClose},
           .prompt = "Save the active document",
           .tooltip = "Save",
           .toolbar = {.after = kCmdFileOpen},
           .keys = {"Ctrl+S"},
           .handler = onSave,
           .recorded = false});
    r.add({.id = kCmdFileSaveAs,
           .text = "Save &As...",
           .menu = {.after = kCmdFileSave, .separatorAfter = true},
           .prompt = "Save the active document with a new name",
           .tooltip = "Save As",
           .handler = onSaveAs,
           .step = {.name = "save",
                    .help = "Save the set as a project file",
                    .path = "path",
                    .pathHelp = "Project file (.vtn) to write"},
           .path = StepPath::WritesFile});
    r.add({.id = kCmdFileOpen,
           .text = "&Open...",
           .menu = {.after = kCmdFileNew},
           .prompt = "Open an existing document",
           .tooltip = "Open",
           .toolbar = {.after = kCmdFileNew},
           .keys = {"Ctrl+O"},
           .handler = onOpen,
           // Without a document window the shell asks for the project itself.
           .worksOnEmpty = true,
           .withoutDocument = true,
           // The project keeps the history up to its saving; opening it reads that history back.
           .step = {.name = "open",
                    .help = "Open a project file into the empty set",
                    .path = "path",
                    .pathHelp = "Project file (.vtn) to open"},
           .path = StepPath::ReadsInput});
    r.add({.id = kCmdExportSingle,
           .text = "&Single File",
           .menu = {.popup = "Export", .first = true},
           .prompt = "Exports all spectra to a single file",
           .tooltip = "Export as single file",
           .toolbar = {.after = kCmdImportAverage},
           .handler = onExportSingle,
           .step = withDigitsOption({.name = "export-single",
                                     .help = "Write the x axis and all spectra as one table",
                                     .path = "path",
                                     .pathHelp = "Table file to write"}),
           .path = StepPath::WritesFile,
           .stream = StreamClass::ColumnTable});
    r.add({.id = kCmdExportSeparate,
           .text = "Se&parate Files",
           .menu = {.after = kCmdExportSingle},
           .prompt = "Exports all spectra to a folder",
           .tooltip = "Export as separate files",
           .toolbar = {.after = kCmdExportSingle},
           .handler = onExportSeparate,
           .step = withDigitsOption(
               {.name = "export-separate",
                .help = "Write one two-column file per spectrum into a folder",
                .path = "path",
                .pathHelp = "Existing folder to write one file per spectrum into"}),
           .path = StepPath::WritesFolder});
    r.add({.id = kCmdExportAverage,
           .text = "&Average (Reference) Spectrum",
           .menu = {.after = kCmdExportSeparate},
           .prompt = "Export average spectrum to file",
           .tooltip = "Export average spectrum",
           .toolbar = {.after = kCmdExportSeparate},
           .handler = onExportAverage,
           .step = withDigitsOption({.name = "export-average",
                                     .help = "Write the average spectrum with its count line",
                                     .path = "path",
                                     .pathHelp = "Average file to write"}),
           .path = StepPath::WritesFile,
           .stream = StreamClass::AverageTable});
    r.add({.id = kCmdExportPeakIntensity,
           .text = "Peak &Intensity",
           .menu = {.after = kCmdExportAverage},
           .prompt = "Export the peak intensity table",
           .tooltip = "Export peak intensities",
           .handler = onExportPeakIntensity,
           .step = withSnrOption(withDigitsOption(
               {.name = "export-peaks",
                .help = "Write the peak heights of every spectrum (picking peaks as the last "
                        "pick-peaks or detect-peaks did when there are none)",
                .path = "path",
                .pathHelp = "Peak table file to write"})),
           .path = StepPath::WritesFile,
           .stream = StreamClass::ColumnTable});
    r.add({.id = kCmdExportModel,
           .text = "Spectra &Model",
           .menu = {.after = kCmdExportPeakArea},
           .prompt = "Export the model curves",
           .tooltip = "Export spectra model",
           .handler = onExportModel,
           .step = withDigitsOption({.name = "export-model",
                                     .help = "Write the model curve of every spectrum",
                                     .path = "path",
                                     .pathHelp = "Model table file to write"}),
           .path = StepPath::WritesFile,
           .stream = StreamClass::ColumnTable});
}

}  // namespace veltrane
