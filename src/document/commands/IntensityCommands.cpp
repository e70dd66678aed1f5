// The intensity transforms of the Processing menu: Normalize TIC, Rescale to positive, Remove
// negative, Relative intensities, Scale... and Log..., each registered whole at the end of this
// file (document/CommandRegistry.h).

#include <string>
#include <utility>
#include <vector>

#include "align/AlignStatus.h"
#include "document/CVeltraneDoc.h"
#include "document/CommandRegistry.h"
#include "document/commands/AverageCommands.h"
#include "document/dialogs/ScaleParams.h"
#include "document/dialogs/XRangeParams.h"
#include "preprocess/IntensityTransforms.h"

namespace veltrane {

namespace {

// Spectrum numbers as the panels show them ("1, 4, 7"), shortened for very long lists.
std::string spectrumNumbers(const std::vector<int>& positions) {
    // Caps the numbers written out, not the count reported: 23 positions print the first twenty
    // numbers and then ", ... (23 spectra)". The suffix gives the total, not how many were left
    // out.
    constexpr std::size_t kShown = 20;
    std::string out;
    for (std::size_t k = 0; k < positions.size() && k < kShown; ++k) {
        if (k) out += ", ";
        // Positions count from 0 and panels from 1, so position 0 prints as "1".
        out += std::to_string(positions[k] + 1);
    }
    if (positions.size() > kShown)
        out += ", ... (" + std::to_string(positions.size()) + " spectra)";
    return out;
}

// Value changes refresh with a full reset of the zoom; the data's range may have moved.
constexpr ViewRefresh kRangeChanged{.resetZoom = true};

// The dialog opens with the x range of the first panel, so accepting it unchanged normalises over
// what that panel shows. Nothing in the document changes until the range has passed the check
// against the x axis.
void onNormalizeTic(CVeltraneDoc& doc) {
    XRangeParams dlg;
    const XRange shown = doc.firstPanelXRange();
    dlg.lower = shown.min;
    dlg.upper = shown.max;
    if (!doc.runDialog(dlg)) return;
    double lower = dlg.lower;
    double upper = dlg.upper;
    // The bounds may be entered in either order: 900 to 100 is taken as 100 to 900. The swap has
    // to come before the check below, which tests lower against the start of the axis and upper
    // against its end.
    if (lower > upper) std::swap(lower, upper);
    const std::vector<double>& x = doc.set.xAxis;
    // The empty test comes first because front() and back() must not be called on an empty vector.
    // The range has to lie wholly on the axis: with x from 100 to 2000, a lower bound of 50 is
    // refused, not clipped, while 100 and 2000 themselves are accepted.
    if (x.empty() || x.front() > lower || upper > x.back()) {
        doc.message(rangeExceedsMessage(x));
        return;
    }
    std::vector<int> unchanged;
    {
        auto wait = doc.waitCursor();
        const auto first = static_cast<std::size_t>(doc.set.indexOfX(lower));
        const auto last = static_cast<std::size_t>(doc.set.indexOfX(upper));
        unchanged = normalizeTic(doc.set, first, last);
        // An existing average was made from the old intensities, so it is generated again after
        // the spectra have changed and before the refresh draws it. A document without an average
        // does not gain one here.
        if (doc.set.hasAverage()) generateAverageSpectrum(doc);
        // A copy, because kRangeChanged is constant and this command also wants the hidden panels
        // redrawn.
        ViewRefresh refresh = kRangeChanged;
        refresh.redrawHiddenPanels = true;
        doc.refreshView(refresh);
    }
    // Reported after the inner block has closed, so the wait cursor object is already destroyed
    // when the message appears. The other spectra keep their normalised values.
    if (!unchanged.empty())
        doc.message("No intensity in the range to normalise; spectra left unchanged: " +
                        spectrumNumbers(unchanged),
                    MessageKind::Notice);
}

// Converts the spectra and the average in one call and collects those that could not be converted.
// The setting is switched on before the conversion and stays on even if some of them were left
// unchanged.
void onRelativeIntensities(CVeltraneDoc& doc) {
    doc.settings.relativeIntensities = true;
    RelativeResult result;
    {
        auto wait = doc.waitCursor();
        result = toRelativeIntensities(doc.set);
        doc.refreshView(kRangeChanged);
    }
    if (result.unchanged.empty() && !result.averageUnchanged) return;
    std::string which = spectrumNumbers(result.unchanged);
    // The average has no spectrum number, so it is named in words. Positions 1 and 4 plus the
    // average give "2, 5, average"; the average alone gives "average" without a leading comma.
    if (result.averageUnchanged) which += which.empty() ? "average" : ", average";
    doc.message("Constant intensities cannot be made relative; left unchanged: " + which,
                MessageKind::Notice);
}

// Runs without a dialog or a message, as there is nothing to choose. The handler keeps no copy of
// the old values; going back rests on the Snapshot undo kind given at its registration.
void onRescalePositive(CVeltraneDoc& doc) {
    auto wait = doc.waitCursor();
    rescaleToPositive(doc.set);
    doc.refreshView(kRangeChanged);
}

void onRemoveNegative(CVeltraneDoc& doc) {
    auto wait = doc.waitCursor();
    removeNegative(doc.set);
    doc.refreshView(kRangeChanged);
}

void onScale(CVeltraneDoc& doc) {
    ScaleParams dlg;
    if (!doc.runDialog(dlg)) return;
    // 1 would change nothing and 0 is no transform: neither records a snapshot, so Undo Process
    // still returns to the state before the previous command.
    if (dlg.factor == 1.0 || dlg.factor == 0.0) return;
    auto wait = doc.waitCursor();
    // The factor is an exponent, not a multiplier: 0.5 turns an intensity of 100 into 10. That is
    // why 1 is the value without effect in the test above.
    scaleByPower(doc.set, dlg.factor);
    doc.refreshView({});
}

// "Log...": the base and the offset of the log transform.
class LogParams final : public ParamDialog {
public:
    // Names this dialog's parameter set through id(); the title is separate text for the user.
    static constexpr const char* kId = "logDlg";
    // The order is shared with the choice in describe(): its texts and its keys must list 2, e and
    // 10 in this same order, or a user's pick would select another base.
    static constexpr double kBases[] = {2.0, 2.718281828459045, 10.0};
    static constexpr double kMaxOffset = 1e15;

    int base = 0;  // a position in kBases
    // With 1, a zero intensity becomes log(1), which is 0 in whichever base is chosen.
    double offset = 1.0;

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Log..."; }

protected:
    // Ties the two members to their fields. The defaults above are therefore what the fields start
    // with, and onLog reads the accepted values back from the same members.
    void describe(FieldList& f) override {
        f.choice("base", base, "Base:", "Base of the logarithm", {"2", "e", "10"})
            .keys({"2", "e", "10"});
        f.number("offset", offset, "Offset:", "Added to every value before the logarithm")
            .range(0.0, kMaxOffset)
            .hint("(1 keeps zero intensities at 0)");
    }
};

// Checks the whole set before it changes a value, so a refused offset leaves the data as it was
// and no spectrum is transformed without the others.
void onLog(CVeltraneDoc& doc) {
    LogParams dlg;
    if (!doc.runDialog(dlg)) return;
    // Written as "not above 0" instead of "at most 0" so that a NaN is refused too. With a
    // smallest intensity of -3, offset 1 gives -2 and is refused, while offset 4 gives 1 and
    // passes.
    if (const double smallest = smallestLogArgument(doc.set, dlg.offset); !(smallest > 0.0)) {
        doc.message(
            "The logarithm needs every intensity plus the offset above 0; the smallest is " +
            formatFieldNumber(smallest) +
            ". Give a larger offset, or run Rescale to positive first.");
        return;
    }
    auto wait = doc.waitCursor();
    // The index is used without a check of its own and relies on the choice field offering exactly
    // as many entries as kBases has. With base 10 and offset 1, an intensity of 99 becomes 2.
    logTransform(doc.set, LogParams::kBases[dlg.base], dlg.offset);
    doc.refreshView(kRangeChanged);
}

}  // namespace

// Each registration joins the menu entry, the handler, the undo kind and the command-line step of
// one transform. Where a command has a dialog, the factory must name the same parameter class that
// its handler opens.
void registerIntensityCommands(CommandRegistry& r) {
    // Shared by the four transforms that stand before Subtract baseline; Scale... is placed after
    // it and Log... after Scale....
    const Place kProcessing{.before = kCmdSubtractBaseline};
    // The one transform here in the Reduction class: its target is a mean over all spectra, so no
    // spectrum can be finished before the others have been seen. The rest are PerSpectrum.
    r.add({.id = kCmdNormalizeTic,
           .text = "Normalize &TIC",
           .menu = kProcessing,
           .prompt = "Normalize spectra by TIC",
           .tooltip = "Normalize spectra",
           // The processing commands open a group on the toolbar after the peak commands.
           .toolbar = {.after = kCmdModelPeaks, .separatorBefore = true},
           .dialog = dialogFactory<XRangeParams>(),
           .handler = onNormalizeTic,
           .undo = UndoKind::Snapshot,
           .step = {.name = "tic",
                    .help = "Normalise every spectrum to the mean total ion count over a range"},
           .stream = StreamClass::Reduction,
           .helpHeading = "Normalize TIC",
           .processingTerm = mzml::kIntensityNormalization});
    r.add({.id = kCmdRescalePositive,
           .text = "Rescale to &positive",
           .menu = kProcessing,
           .prompt = "Shift spectra with negative values up to a minimum of 0",
           .tooltip = "Rescale to positive",
           .handler = onRescalePositive,
           .undo = UndoKind::Snapshot,
           .step = {.name = "rescale-positive",
                    .help = "Shift spectra with negative values up to a minimum of 0"},
           .stream = StreamClass::PerSpectrum,
           .helpHeading = "Relative intensities, rescale, remove negative"});
    r.add({.id = kCmdRemoveNegative,
           .text = "Remove negative",
           .menu = kProcessing,
           .prompt = "Replace negative intensities by 1e-11",
           .tooltip = "Remove negative",
           .handler = onRemoveNegative,
           .undo = UndoKind::Snapshot,
           .step = {.name = "remove-negative", .help = "Replace negative intensities by 1e-11"},
           .stream = StreamClass::PerSpectrum,
           .helpHeading = "Relative intensities, rescale, remove negative",
           .processingTerm = mzml::kDataFiltering});
    // Its toolbar button is anchored to Normalize TIC, so it joins the group whose separator that
    // command opens. PerSpectrum fits because a spectrum's own values are enough to bring it onto
    // 0..1.
    r.add({.id = kCmdRelativeIntensities,
           .text = "&Relative intensities",
           .menu = kProcessing,
           .prompt = "Convert spectra to relative intensity",
           .tooltip = "Convert spectra to relative intensity",
           .toolbar = {.after = kCmdNormalizeTic},
           .handler = onRelativeIntensities,
           .undo = UndoKind::Snapshot,
           .step = {.name = "relative", .help = "Scale every spectrum (and the average) onto 0..1"},
           .stream = StreamClass::PerSpectrum,
           .helpHeading = "Relative intensities, rescale, remove negative",
           .processingTerm = mzml::kIntensityNormalization});
    r.add({.id = kCmdScale,
           .text = "Scale...",
           .menu = {.after = kCmdSubtractBaseline},
           .prompt = "Scales all spectra",
           .tooltip = "Scale spectra",
           .toolbar = {.after = kCmdSubtractBaseline},
           .dialog = dialogFactory<ScaleParams>(),
           .handler = onScale,
           .undo = UndoKind::Snapshot,
           .step = {.name = "scale", .help = "Raise every positive intensity to a power"},
           .stream = StreamClass::PerSpectrum,
           .helpHeading = "Scale"});
    // The worked example of CommandTable.h's how-to: the id is this file's own.
    constexpr int kCmdLog = 32870;
    // Anchored in the menu to Scale..., so removing or moving that command affects this entry as
    // well.
    r.add({.id = kCmdLog,
           .text = "&Log...",
           .menu = {.after = kCmdScale},
           .prompt = "Takes the logarithm of all spectra",
           .tooltip = "Log transform",
           .dialog = dialogFactory<LogParams>(),
           .handler = onLog,
           .undo = UndoKind::Snapshot,
           .step = {.name = "log",
                    .help = "Take the logarithm (base 2, e or 10) of every intensity plus an "
                            "offset"},
           .stream = StreamClass::PerSpectrum,
           .helpHeading = "Log"});
}

}  // namespace veltrane
