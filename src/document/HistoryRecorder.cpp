#include "document/HistoryRecorder.h"

#include <charconv>
#include <cstdlib>

#include "document/CommandIds.h"
#include "document/commands/ModelCommands.h"

namespace veltrane {

namespace {

template <typename T>
std::string shortestText(T value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace

std::string argumentText(double value) { return shortestText(value); }
std::string argumentText(float value) { return shortestText(value); }

std::optional<std::vector<std::string>> dialogArguments(const ParamDialog& dlg) {
    const std::vector<FieldInfo> fields = dlg.fieldInfos();
    if (fields.empty()) return std::nullopt;
    std::vector<std::string> words;
    for (const FieldInfo& field : fields) {
        std::optional<std::string> text = dlg.fieldText(field.name);
        if (!text) continue;
        // A choice with short words is written as its word ("--reconcile grid"), which every
        // form of the option reads.
        if (field.kind == FieldKind::Choice && !field.keys.empty()) {
            const int position = std::atoi(text->c_str());
            if (position >= 0 && static_cast<std::size_t>(position) < field.keys.size())
                text = field.keys[static_cast<std::size_t>(position)];
        }
        words.push_back("--" + field.name);
        words.push_back(*text);
    }
    return words;
}

std::string stepOfCommand(int id) {
    switch (id) {
        case kCmdImportFile: return "import-file";
        case kCmdImportFolder: return "import-folder";
        case kCmdImportAverage: return "import-average";
        case kCmdFileOpen: return "open";
        case kCmdExportSingle: return "export-single";
        case kCmdExportSeparate: return "export-separate";
        case kCmdExportAverage: return "export-average";
        case kCmdExportPeakIntensity: return "export-peaks";
        case kCmdExportPeakArea: return "export-areas";
        case kCmdExportModel: return "export-model";
        case kCmdViewBaseline: return "baseline";
        case kCmdPickPeaks: return "pick-peaks";
        case kCmdRemovePeaks: return "remove-peaks";
        case kCmdModelPeaks: return "model-peaks";
        case kCmdCropFrom: return "crop";
        case kCmdRemoveSpectrum: return "remove-spectrum";
        case kCmdGenerateAverage: return "average";
        case kCmdMergeAverage: return "merge-average";
        case kCmdNormalizeTic: return "tic";
        case kCmdRescalePositive: return "rescale-positive";
        case kCmdRemoveNegative: return "remove-negative";
        case kCmdRelativeIntensities: return "relative";
        case kCmdSubtractBaseline: return "subtract-baseline";
        case kCmdScale: return "scale";
        case kCmdSmooth: return "smooth";
        case kCmdDenoise: return "denoise";
        case kCmdBinSpectra: return "bin";
        case kCmdAlignPeakMatching: return "align-peaks";
        case kCmdAlignPafft: return "align-pafft";
        case kCmdAlignRafft: return "align-rafft";
        case kCmdAlignCombined: return "align-combined";
        case kCmdAlignChoice: return "align";
        case kCmdCombineSpectra: return "combine";
        case kCmdCorrelograph: return "correlograph";
        case kCmdEvaluateDataset: return "evaluate";
        default: return {};
    }
}

bool stepSavesUndoState(const std::string& step) {
    for (const char* s : {"tic", "relative", "align-peaks", "crop", "remove-spectrum", "bin", "smooth", "scale",
                          "subtract-baseline", "rescale-positive", "remove-negative", "align-pafft", "align-rafft",
                          "align-combined", "align", "correlograph", "denoise"})
        if (step == s) return true;
    return false;
}

Answer HistoryRecorder::ask(const std::string& text) {
    const Answer a = user_.ask(text);
    // The command-line step gives these two answers as flags.
    if (a == Answer::Yes && text == kModelAskBaselineQuestion) notes.arguments.emplace_back("--auto-baseline");
    if (a == Answer::Yes && text == kModelAskPeaksQuestion) notes.arguments.emplace_back("--auto-peaks");
    return a;
}

}  // namespace veltrane
