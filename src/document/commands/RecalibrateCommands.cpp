// Recalibrate... (Processing): every spectrum put onto the true m/z scale from calibrants of
// known m/z, with a report of how well each spectrum matched them.

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

#include "align/Recalibration.h"
#include "document/CVeltraneDoc.h"
#include "document/CommandRegistry.h"
#include "document/FileMessages.h"
#include "document/dialogs/RecalibrateParams.h"
#include "io/ExportWriter.h"
#include "io/ProjectFile.h"
#include "io/formats/ByteStream.h"

namespace veltrane {

namespace {

constexpr int kCmdRecalibrate = 32871;

// A calibrant list is a few lines; anything this large is some other file.
constexpr std::uintmax_t kMaxCalibrantFile = 1u << 20;

std::string sha256(const std::string& text) {
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    EVP_DigestUpdate(ctx, text.data(), text.size());
    EVP_DigestFinal_ex(ctx, sum, &length);
    EVP_MD_CTX_free(ctx);
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", sum[i]);
        hex += two;
    }
    return hex;
}

// The calibrant file's text, or the message why it cannot be had.
bool readCalibrantFile(const std::string& path, std::string& text, std::string& problem) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec && size > kMaxCalibrantFile) {
        problem = "The calibrant file is too large to be a list of calibrants:\n" + path;
        return false;
    }
    FileStream in;
    if (!in.open(path)) {
        problem = fileMessage(kErrorReadingFile, path, FileAccess::Read, in.osError());
        return false;
    }
    text = in.readAll();
    return true;
}

RecalibrationPeaks peakDetector(const CVeltraneDoc& doc) {
    RecalibrationPeaks peaks;
    const DocSettings& s = doc.settings;
    if (s.peaksPicked) {
        const PeakPicking picking = s.picking();
        peaks.snr = picking.method == PeakPicking::Method::kSnr;
        peaks.snrOptions = picking.snr;
        peaks.pick = picking.standard;
        return peaks;
    }
    // No peaks yet: the S/N detection with the parameters its dialog holds.
    const MethodSettings& m = s.methods;
    peaks.snrOptions = {.halfWindow = m.peakHalfWindow,
                        .snr = m.peakSnr,
                        .noise = m.noiseMethod == 1 ? NoiseMethod::kRunningMad : NoiseMethod::kMad,
                        .noiseHalfWindow = m.noiseHalfWindow};
    return peaks;
}

std::string fixed(double v, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

void showResults(CVeltraneDoc& doc, const RecalibrationResult& r) {
    RecalibrationResults table;
    table.summary = r.changed ? r.summary : std::string();
    table.header = {"Spectrum", "Name",       "Group",     "Matched",  "Before median ppm",
                    "Before max ppm", "After median ppm", "After max ppm", "Source", "Outcome"};
    for (const SpectrumRecalibration& row : r.rows) {
        const bool after = !row.applied.coefficients.empty() && !row.matches.empty();
        table.rows.push_back({std::to_string(row.number), row.name, std::to_string(row.group),
                              std::to_string(row.matches.size()),
                              row.matches.empty() ? "" : fixed(row.beforeMedian, 2),
                              row.matches.empty() ? "" : fixed(row.beforeMax, 2),
                              after ? fixed(row.afterMedian, 2) : "",
                              after ? fixed(row.afterMax, 2) : "", row.source,
                              row.problem.empty() ? row.outcome : row.outcome + ": " + row.problem});
    }
    // Shown past the history's notes: a table to read, not a dialog the step answers.
    doc.person().runDialog(table);
}

void onRecalibrate(CVeltraneDoc& doc) {
    DocSettings::Recalibration& last = doc.settings.recalibration;
    RecalibrateParams dlg;
    dlg.calibrants = last.calibrants;
    dlg.tolerance = last.tolerance;
    dlg.model = last.model;
    dlg.minMatches = last.minMatches;
    dlg.onFail = last.onFail;
    dlg.report = last.report;
    dlg.perGroup = last.perGroup;
    dlg.from = last.from;
    dlg.list = last.list;
    if (!doc.runDialog(dlg)) return;

    // The box's list when it holds one (the desktop), else the file's.
    std::string text = dlg.list;
    const bool fromBox = !text.empty();
    std::string fileText;
    if (!dlg.calibrants.empty()) {
        std::string problem;
        if (!readCalibrantFile(dlg.calibrants, fileText, problem)) {
            if (!fromBox) {
                doc.message(problem);
                return;
            }
            fileText.clear();
        }
        if (!fromBox) text = fileText;
    }
    const CalibrantParse parsed = parseCalibrants(text);
    if (!parsed.error.empty()) {
        doc.message(parsed.error);
        return;
    }

    RecalibrationOptions options;
    options.calibrants = parsed.calibrants;
    options.tolerance = dlg.tolerance;
    options.model = static_cast<CalibrationModel>(dlg.model + 1);
    options.minMatches = dlg.minMatches;
    options.onFail = static_cast<OnFail>(dlg.onFail);
    options.perGroup = dlg.perGroup;
    options.from = dlg.from;
    options.peaks = peakDetector(doc);
    // The groups (a plate, a patient's replicates) when any are set, numbered in order of first
    // appearance; a set without groups keeps the class labels as its groups.
    std::vector<int> groups;
    const bool grouped = std::any_of(doc.set.spectra.begin(), doc.set.spectra.end(),
                                     [](const Spectrum& s) { return !s.group.empty(); });
    std::map<std::string, int> groupNumbers;
    for (const Spectrum& s : doc.set.spectra) {
        if (!grouped) {
            groups.push_back(s.classLabel);
            continue;
        }
        const auto [it, added] =
            groupNumbers.emplace(s.group, static_cast<int>(groupNumbers.size()) + 1);
        groups.push_back(it->second);
    }

    RecalibrationResult result;
    std::string reportProblem;
    {
        auto wait = doc.waitCursor();
        result = recalibrate(doc.set, options, groups);
        if (!dlg.report.empty() && !result.rows.empty()) {
            FileWriter out;
            if (out.open(dlg.report, false)) out.put(recalibrationReport(result, options.calibrants,
                                                                         options.model));
            if (!out.isOpen() || !out.close())
                reportProblem =
                    fileMessage(kErrorWritingToFile, dlg.report, FileAccess::Write, out.error());
        }
        last = {dlg.calibrants, dlg.tolerance, dlg.model,  dlg.minMatches, dlg.onFail,
                dlg.report,     dlg.perGroup,  dlg.from,   dlg.list};
        if (result.changed) {
            // The history names the list that ran: the file with its checksum, or the box's
            // list when it was edited away from the file.
            const std::string sum = sha256(text);
            if (fromBox && text != fileText)
                doc.noteFileRead("calibrant list edited in the dialog (sha256 " + sum + ")");
            else
                doc.noteFileRead(dlg.calibrants + " (sha256 " + sum + ")");
            // The panels mark the calibrants each spectrum matched.
            std::vector<std::vector<double>> marks;
            for (const SpectrumRecalibration& row : result.rows) {
                if (row.outcome == "removed") continue;
                marks.emplace_back();
                if (row.outcome != "recalibrated") continue;
                for (const CalibrantMatch& m : row.matches)
                    marks.back().push_back(
                        options.calibrants[static_cast<std::size_t>(m.calibrant)].mz);
            }
            doc.setCalibrantMarks(std::move(marks));
            // The m/z scale moves under the same axis: the user's zoom stays.
            doc.refreshView({.fitRange = false});
        }
    }
    if (!result.refusal.empty() && result.rows.empty()) {
        doc.message(result.refusal);
        return;
    }
    showResults(doc, result);
    if (!result.refusal.empty()) doc.message(result.refusal);
    if (!reportProblem.empty()) doc.message(reportProblem);
}

// The calibrant file a step names is what runs: a list left in the desktop dialog's box by an
// earlier run does not stand in for it.
void runRecalibrateStep(CVeltraneDoc& doc, const StepSpec& spec, const StepValues& values,
                        ScriptedAnswers& answers) {
    for (const auto& [field, text] : values.fields)
        if (field == "calibrants") doc.settings.recalibration.list.clear();
    answers.answerDialog(RecalibrateParams::kId, [&spec, values](ParamDialog& d) {
        return applyStepValues(spec, values, d);
    });
    doc.onCommand(spec.command);
}

}  // namespace

void registerRecalibrateCommands(CommandRegistry& r) {
    r.add({.id = kCmdRecalibrate,
           .text = "Recalibrate...",
           .menu = {.popup = "&Processing"},
           .prompt = "Put every spectrum onto the true m/z scale from calibrants of known m/z",
           .tooltip = "Recalibrate",
           .dialog = dialogFactory<RecalibrateParams>(),
           .shownDialogs = {dialogFactory<RecalibrationResults>()},
           .handler = onRecalibrate,
           .undo = UndoKind::Snapshot,
           .step = {.name = "recalibrate",
                    .help = "Put every spectrum onto the true m/z scale from calibrants of known "
                            "m/z",
                    .bareFlags = {"per-group"},
                    .footer = "Calibrant file: one m/z a line, or a table mz,name (comma, tab or "
                              "space between the\n  cells); blank lines and lines starting with # "
                              "are skipped.",
                    .run = runRecalibrateStep},
           // Each spectrum against the calibrant list; the options that need the whole set are
           // refused in a streamed run (cli/StreamRun.cpp).
           .stream = StreamClass::PerSpectrum,
           .helpHeading = "Recalibrate"});
}

}  // namespace veltrane
