#include "document/HistoryRecorder.h"

#include <charconv>

#include "document/CommandIds.h"
#include "document/commands/ModelCommands.h"
#include "document/dialogs/DlgComb.h"
#include "document/dialogs/alignChoiceDlg.h"
#include "document/dialogs/alignCombineDlg.h"
#include "document/dialogs/alignfitDlg.h"
#include "document/dialogs/areaDlg.h"
#include "document/dialogs/binDlg.h"
#include "document/dialogs/denoiseDlg.h"
#include "document/dialogs/dlgCorr.h"
#include "document/dialogs/dlgCrop.h"
#include "document/dialogs/fftADlg.h"
#include "document/dialogs/modelDlg.h"
#include "document/dialogs/peakDlg.h"
#include "document/dialogs/peakMarDlg.h"
#include "document/dialogs/scaleDlg.h"
#include "document/dialogs/selectSpecDlg.h"
#include "document/dialogs/smoothDlg.h"
#include "document/dialogs/subDlg.h"

namespace veltrane {

namespace {

template <typename T>
std::string shortestText(T value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::vector<std::string> rangeArguments(const AlignRangeFields& range) {
    return {"--from", argumentText(range.from), "--to", argumentText(range.to)};
}

void add(std::vector<std::string>& words, std::initializer_list<std::string> more) {
    words.insert(words.end(), more.begin(), more.end());
}

}  // namespace

std::string argumentText(double value) { return shortestText(value); }
std::string argumentText(float value) { return shortestText(value); }

std::optional<std::vector<std::string>> dialogArguments(const ParamDialog& dlg) {
    const auto i = [](int v) { return std::to_string(v); };
    if (auto* d = dynamic_cast<const smoothDlg*>(&dlg)) return std::vector<std::string>{"--width", i(d->width)};
    if (auto* d = dynamic_cast<const dlgCrop*>(&dlg))
        return std::vector<std::string>{"--lower", argumentText(d->lower), "--upper", argumentText(d->upper)};
    if (auto* d = dynamic_cast<const scaleDlg*>(&dlg)) return std::vector<std::string>{"--factor", argumentText(d->factor)};
    if (auto* d = dynamic_cast<const denoiseDlg*>(&dlg))
        return std::vector<std::string>{"--threshold", argumentText(d->threshold)};
    if (auto* d = dynamic_cast<const binDlg*>(&dlg)) return std::vector<std::string>{"--width", argumentText(d->width)};
    if (auto* d = dynamic_cast<const subDlg*>(&dlg)) return std::vector<std::string>{"--window", i(d->window)};
    if (auto* d = dynamic_cast<const peakDlg*>(&dlg))
        return std::vector<std::string>{"--window", i(d->window), "--cutoff", argumentText(d->cutoff), "--ratio",
                                        argumentText(d->heightRatio)};
    if (auto* d = dynamic_cast<const modelDlg*>(&dlg)) return std::vector<std::string>{"--type", i(d->modelType)};
    if (auto* d = dynamic_cast<const areaDlg*>(&dlg)) return std::vector<std::string>{"--percent", argumentText(d->percent)};
    if (auto* d = dynamic_cast<const dlgCorr*>(&dlg)) return std::vector<std::string>{"--window", i(d->window)};
    if (auto* d = dynamic_cast<const selectSpecDlg*>(&dlg)) return std::vector<std::string>{d->list};
    if (auto* d = dynamic_cast<const DlgComb*>(&dlg)) return std::vector<std::string>{d->list};
    if (auto* d = dynamic_cast<const alignChoiceDlg*>(&dlg)) return std::vector<std::string>{"--method", i(d->choice)};
    if (auto* d = dynamic_cast<const peakMarDlg*>(&dlg)) {
        auto words = rangeArguments(*d);
        add(words, {"--shift", i(d->maxShift)});
        return words;
    }
    if (auto* d = dynamic_cast<const fftADlg*>(&dlg)) {
        auto words = rangeArguments(*d);
        add(words, {"--shift", i(d->maxShift), "--scale", argumentText(d->scale), "--reference", i(d->reference),
                    "--lookahead", i(d->lookAhead)});
        return words;
    }
    if (auto* d = dynamic_cast<const alignCombineDlg*>(&dlg)) {
        auto words = rangeArguments(*d);
        add(words, {"--shift", i(d->maxShift), "--scale", argumentText(d->scale), "--reference", i(d->reference),
                    "--lookahead", i(d->lookAhead)});
        return words;
    }
    if (auto* d = dynamic_cast<const alignfitDlg*>(&dlg)) {
        auto words = rangeArguments(*d);
        add(words, {"--shift", i(d->maxShift), "--segment", i(d->minSegmentSize), "--scale", argumentText(d->scale),
                    "--reference", i(d->reference)});
        return words;
    }
    return std::nullopt;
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

Answer HistoryRecorder::ask(const std::string& text) {
    const Answer a = user_.ask(text);
    // The command-line step gives these two answers as flags.
    if (a == Answer::Yes && text == kModelAskBaselineQuestion) arguments.emplace_back("--auto-baseline");
    if (a == Answer::Yes && text == kModelAskPeaksQuestion) arguments.emplace_back("--auto-peaks");
    return a;
}

}  // namespace veltrane
