#include "document/CVeltraneDoc.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string>

#include "data/Progress.h"
#include "document/CommandRegistry.h"
#include "document/DocumentHistory.h"
#include "document/StepTable.h"
#include "document/commands/MouseCommands.h"
#include "io/ProjectFile.h"

namespace veltrane {

namespace {

// Commands that leave the data as they are, as their registrations say: those the desktop
// framework serves (windows, help, new, exit), those the history does not record (display
// state, tools that only arm a mouse action, which marks the document itself, and choices that
// hand over to a recorded command) and writers of other files. The undo commands and Apply
// Recipe change the data though the history does not record them as entries of their own (it
// drops entries for an undo, and records each step of a recipe); Open and Save set the mark
// themselves once they succeed.
bool keepsData(const CommandTable& table, int id) {
    if (id == kCmdUndoProcess || id == kCmdUndoAllProcesses || id == kCmdApplyRecipe)
        return false;
    if (id == kCmdFileOpen) return true;
    if (const Command* c = table.find(id); c && c->framework) return true;
    if (const CommandRegistration* r = commandRegistry().find(id))
        return !r->recorded || (r->undo != UndoKind::Snapshot && isWritingStep(r->step.name));
    // Of the mouse actions, only the zoom of a band leaves the data.
    return id == kCmdZoomBand;
}

// A set the person emptied (Remove spectrum of every spectrum) still has its past: the undo
// commands bring it back like after any other change.
bool undoesOnEmpty(const SpectrumSet& set, int id) {
    if (id == kCmdUndoProcess) return !set.previousSpectra.empty();
    if (id == kCmdUndoAllProcesses) return set.loadedCount() > 0;
    return false;
}

// Commands that replace baselines or model curves the spectra already have, in place and
// without a snapshot: a cancel part-way must find the old curves to put back.
bool rewritesCurves(int id) {
    const CommandRegistration* r = commandRegistry().find(id);
    return r && r->undo == UndoKind::Curves;
}

// What commands change on the spectra in place without an undo snapshot (peaks, baselines,
// model curves), kept so that a command cancelled or failed part-way leaves the set exactly
// as it found it. The curves are copied only for the commands that replace existing ones;
// for the others it is enough to know which spectra had none.
class InPlaceState {
public:
    InPlaceState(const SpectrumSet& set, bool copyCurves) {
        kept_.reserve(set.spectra.size() + 1);
        for (const Spectrum& s : set.spectra) kept_.push_back(keep(s, copyCurves));
        kept_.push_back(keep(set.average, copyCurves));
    }
    // False when the set no longer has the spectra it had (then only a snapshot helps).
    bool restore(SpectrumSet& set) {
        if (set.spectra.size() + 1 != kept_.size()) return false;
        for (std::size_t k = 0; k < set.spectra.size(); ++k) put(kept_[k], set.spectra[k]);
        put(kept_.back(), set.average);
        return true;
    }

private:
    struct Kept {
        std::vector<Peak> peaks;
        std::vector<int> manualPeaks;
        std::vector<std::vector<int>> peakGroups;
        double lastPickCutoff = 0.0;
        int lastPickWindow = 0;
        double lastPickHeightRatio = 0.0;
        bool hadBaseline = false;
        bool hadModel = false;
        std::vector<double> baseline;    // only when copied
        std::vector<double> modelCurve;  // only when copied
    };
    static Kept keep(const Spectrum& s, bool copyCurves) {
        Kept k{s.peaks,          s.manualPeaks,         s.peakGroups,
               s.lastPickCutoff, s.lastPickWindow,      s.lastPickHeightRatio,
               !s.baseline.empty(), !s.modelCurve.empty(), {}, {}};
        if (copyCurves) {
            k.baseline = s.baseline;
            k.modelCurve = s.modelCurve;
        }
        return k;
    }
    static void put(Kept& k, Spectrum& s) {
        s.peaks = std::move(k.peaks);
        s.manualPeaks = std::move(k.manualPeaks);
        s.peakGroups = std::move(k.peakGroups);
        s.lastPickCutoff = k.lastPickCutoff;
        s.lastPickWindow = k.lastPickWindow;
        s.lastPickHeightRatio = k.lastPickHeightRatio;
        // A curve the command made where there was none goes; one it replaced comes back.
        if (!k.hadBaseline)
            s.baseline.clear();
        else if (!k.baseline.empty())
            s.baseline = std::move(k.baseline);
        if (!k.hadModel)
            s.modelCurve.clear();
        else if (!k.modelCurve.empty())
            s.modelCurve = std::move(k.modelCurve);
    }
    std::vector<Kept> kept_;
};

}  // namespace

bool CVeltraneDoc::isModified() const {
    // Without spectra and without a past there is nothing to lose; an emptied set has both.
    return modified_ && (!set.empty() || !set.previousSpectra.empty() || set.loadedCount() > 0);
}

CVeltraneDoc::CVeltraneDoc(IDocUser& user) : recorder_(user), watch_(recorder_) {
    registerAllCommands(commands_);
}

bool CVeltraneDoc::onCommand(int id) {
    const Command* c = commands_.find(id);
    if (!c) return false;
    if (set.empty() && !c->worksOnEmpty && !undoesOnEmpty(set, id)) return true;
    // A handler may replace table entries (tests do); run a copy so it never runs freed code.
    const CommandHandler handler = c->handler;
    if (!handler) return true;
    // A command run by another (Export Peak Area models the peaks first) is an entry of its
    // own, noted apart from the dialogs of the command around it.
    // What the undo commands run on the way (Undo all removes the peaks) is undone with them.
    const bool outermost = outerCommand_ == 0;
    struct Resume {
        HistoryRecorder& recorder;
        HistoryRecorder::Notes outer;
        int& outerCommand;
        bool outermost;
        ~Resume() {
            recorder.notes = std::move(outer);
            if (outermost) outerCommand = 0;
        }
    } resume{recorder_, recorder_.startCommand(), outerCommand_, outermost};
    if (outermost) outerCommand_ = id;
    if (!keepsData(commands_, id)) calibrantMarks_.clear();
    const bool couldUndo = !set.previousSpectra.empty();
    watch_.startCommand();
    const bool completed = runGuarded(c->text, [&] { handler(*this); });
    // The noise curves are the document's own: the spectra's curves just made need no copy
    // (it was a third copy of the data after every baseline command).
    if (outermost) runGuarded(c->text, [this] { refreshNoise(); }, false);
    if (completed && !watch_.stoppedShort()) {
        if (!keepsData(commands_, id)) modified_ = true;
        if (outermost ||
            (outerCommand_ != kCmdUndoProcess && outerCommand_ != kCmdUndoAllProcesses))
            noteInHistory(id, couldUndo);
    }
    notifyStateChanged();
    return true;
}

namespace {

// "&Bin spectra..." -> "Bin spectra": the menu text as a message names it.
std::string commandName(const std::string& menuText) {
    std::string name;
    for (char ch : menuText)
        if (ch != '&') name += ch;
    if (const auto tab = name.find('\t'); tab != std::string::npos) name.erase(tab);
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    return name;
}

}  // namespace

bool CVeltraneDoc::runGuarded(const std::string& name, const std::function<void()>& flow,
                              bool mayRewriteCurves) {
    // A command run by another command is part of it; the outer boundary answers for both.
    if (depth_ > 0) {
        flow();
        return true;
    }
    const unsigned long snapshotsBefore = set.snapshotCount();
    const DocSettings settingsBefore = settings;
    InPlaceState inPlace(set, mayRewriteCurves && rewritesCurves(outerCommand_));
    std::string failure;
    ++depth_;
    try {
        flow();
        --depth_;
        return true;
    } catch (const WholeSetTotals::ShareTaken&) {
        // A streamed block stops where it handed out its share; it is dropped as it stands.
        --depth_;
        throw;
    } catch (const OperationCancelled&) {
    } catch (const std::bad_alloc&) {
        failure = "Not enough memory to run \"" + commandName(name) + "\".";
    } catch (const std::exception& e) {
        failure = "\"" + commandName(name) + "\" could not be completed.\n" + e.what();
    } catch (...) {
        failure = "\"" + commandName(name) + "\" could not be completed.";
    }
    --depth_;
    // The snapshot holds the data as they were when the command began to change them (unless
    // the front end said no Undo could follow: then nothing goes on with these data).
    const bool restorable = set.snapshotCount() == snapshotsBefore || set.undoValuesKept();
    if (set.snapshotCount() != snapshotsBefore && restorable) set.undoProcess();
    // What changed in place before or after the snapshot (a baseline the command estimated,
    // peaks it picked, models of the spectra fitted so far) goes too.
    inPlace.restore(set);
    settings = settingsBefore;
    refreshView({.resetZoom = true});
    if (!failure.empty()) {
        if (restorable) failure += "\nThe data are as they were before.";
        message(failure);
    }
    return false;
}

void CVeltraneDoc::noteInHistory(int id, bool couldUndo) {
    if (id == kCmdUndoProcess) {
        if (couldUndo) history.undoProcess();
        return;
    }
    if (id == kCmdUndoAllProcesses) {
        history.undoAll();
        return;
    }
    // Each step of a recipe is an entry of its own.
    if (id == kCmdApplyRecipe) return;
    // Open reads the project's own history (openProjectByPath); the rest of the commands that
    // keep the data only show things, unless they write a file (by their step, or as the line
    // the command says itself: Save).
    const std::string step = stepOfCommand(id);
    if (id == kCmdFileOpen ||
        (keepsData(commands_, id) && !isWritingStep(step) && recorder_.notes.line.empty()))
        return;
    HistoryEntry entry;
    const HistoryRecorder::Notes& notes = recorder_.notes;
    entry.files = notes.files;
    entry.files.insert(entry.files.end(), notes.readFiles.begin(), notes.readFiles.end());
    entry.spectra = set.spectra.size();
    entry.points = set.xAxis.size();
    entry.time = historyTimeNow();
    if (!notes.line.empty()) {
        entry.step = notes.line.front();
        entry.arguments.assign(notes.line.begin() + 1, notes.line.end());
    } else if (step.empty() || notes.unknownDialog) {
        const Command* c = commands_.find(id);
        entry.command = c ? c->text : std::to_string(id);
        entry.command.erase(std::remove(entry.command.begin(), entry.command.end(), '&'),
                            entry.command.end());
    } else {
        entry.step = step;
        // Bare flags bare, the answers as options, the files last (recordedArguments).
        entry.arguments = recordedArguments(*findStep(step), notes);
    }
    // Open, which reads the set's data too, took the project's own history above.
    const bool load = stepPath(step) == StepPath::ReadsInput;
    const std::string written =
        isWritingStep(step) && !entry.files.empty() ? entry.files.front() : std::string();
    history.append(std::move(entry), stepSavesUndoState(step), load);
    // Written after the entry so the sidecar also says how the table itself was written.
    if (settings.historySidecar && !written.empty() && !writeHistorySidecar(history, written))
        message(kErrorWritingToFile);
}

void CVeltraneDoc::recordAsStep(std::vector<std::string> words, std::vector<std::string> files) {
    recorder_.notes.line = std::move(words);
    recorder_.notes.files.insert(recorder_.notes.files.end(), files.begin(), files.end());
}

void CVeltraneDoc::appendToHistory(std::vector<std::string> words, bool savedUndoState) {
    if (words.empty()) return;
    HistoryEntry entry;
    entry.step = words.front();
    entry.arguments.assign(words.begin() + 1, words.end());
    entry.spectra = set.spectra.size();
    entry.points = set.xAxis.size();
    entry.time = historyTimeNow();
    history.append(std::move(entry), savedUndoState, false);
}

void CVeltraneDoc::runAnswered(IDocUser& answers, const std::function<void()>& flow) {
    struct Restore {
        HistoryRecorder& recorder;
        IDocUser& person;
        ~Restore() { recorder.setTarget(person); }
    } restore{recorder_, recorder_.target()};
    recorder_.setTarget(answers);
    flow();
}

CheckState CVeltraneDoc::checkState(int id) const {
    const Command* c = commands_.find(id);
    if (!c) return CheckState::None;
    if (!c->check) return c->frameworkCheck ? CheckState::Framework : CheckState::None;
    return c->check(*this) ? CheckState::Checked : CheckState::Unchecked;
}

void CVeltraneDoc::addView(IDocView& v) {
    if (std::find(views_.begin(), views_.end(), &v) == views_.end()) views_.push_back(&v);
}

void CVeltraneDoc::removeView(IDocView& v) {
    views_.erase(std::remove(views_.begin(), views_.end(), &v), views_.end());
}

IDocView& CVeltraneDoc::view() {
    if (views_.empty()) return nullView_;
    return *views_.front();
}

const IDocView& CVeltraneDoc::view() const {
    if (views_.empty()) return nullView_;
    return *views_.front();
}

const ViewFlags& CVeltraneDoc::viewFlags() const {
    // The views are never const objects; the interface only offers a mutable accessor.
    return const_cast<IDocView&>(view()).flags();
}

void CVeltraneDoc::updateAllViews() {
    for (IDocView* v : views_) v->update();
}

void CVeltraneDoc::refreshView(const ViewRefresh& r) {
    IDocView& v = view();
    if (r.resetZoom) v.resetZoomHistory();
    if (r.redraw) {
        bool& combined = v.flags().combinedMode;
        const bool wasCombined = combined;
        if (r.redrawHiddenPanels) combined = false;
        v.redrawPanels(r.fitRange, settings.fastDraw);
        combined = wasCombined;
    }
    if (r.drawCombined) v.drawCombinedGraph(settings.fastDraw);
    if (r.labelPeaks) v.labelPeaks();
    if (r.updateViews) updateAllViews();
}

const std::vector<double>* CVeltraneDoc::calibrantMarks(int panel) const {
    if (panel < 0 || calibrantMarks_.size() != set.spectra.size()) return nullptr;
    const auto at = static_cast<std::size_t>(panel);
    if (at >= calibrantMarks_.size() || calibrantMarks_[at].empty()) return nullptr;
    return &calibrantMarks_[at];
}

const std::vector<double>* CVeltraneDoc::noiseCurve(int panel) const {
    if (!settings.methods.showNoise) return nullptr;
    return noise_.of(set, panel == kAveragePanel ? -1 : panel);
}

void CVeltraneDoc::refreshNoise() {
    const MethodSettings& m = settings.methods;
    if (!m.showNoise) return;
    const NoiseMethod method = m.noiseMethod == 1 ? NoiseMethod::kRunningMad : NoiseMethod::kMad;
    if (noise_.update(set, method, m.noiseHalfWindow)) view().drawNoise();
}

void CVeltraneDoc::showNoise(bool on) {
    if (!on) {
        // Forgotten first, so a view that draws again while removing finds no curve.
        const bool shown = settings.methods.showNoise;
        settings.methods.showNoise = false;
        noise_.clear();
        if (shown) view().removeNoise();
        return;
    }
    settings.methods.showNoise = true;
    noise_.clear();
    refreshNoise();
}

void CVeltraneDoc::settleShownBaseline() {
    const bool shown = !set.empty() && !set.spectra.front().baseline.empty();
    settings.showBaseline = shown;
    if (!shown) set.average.baseline.clear();
}

namespace {

// The y range a panel fits to the values shown between x0 and x1 (the panels' own rule: from
// zero or below, with headroom); false when no point lies there.
bool heightsWithin(const std::vector<double>& axis, const std::vector<double>& values, double x0,
                   double x1, double& low, double& high) {
    constexpr double kHeadroom = 1.15;
    bool any = false;
    low = 0.0;
    high = 0.0;
    const std::size_t n = std::min(axis.size(), values.size());
    const auto first = std::lower_bound(axis.begin(), axis.begin() + static_cast<long>(n), x0);
    for (auto i = static_cast<std::size_t>(first - axis.begin()); i < n && axis[i] <= x1; ++i) {
        const double v = values[i];
        if (!any) high = v;
        any = true;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    low *= kHeadroom;
    high *= kHeadroom;
    return any && high > low;
}

}  // namespace

void CVeltraneDoc::keepZoomFitHeights() {
    IDocView& v = view();
    if (!v.keepsPanelRanges()) return;
    const auto fit = [&](int panel, const Spectrum& s) {
        const XRange x = v.panelXRange(panel);
        double low = 0.0;
        double high = 0.0;
        if (x.max > x.min && heightsWithin(set.xAxis, s.intensities, x.min, x.max, low, high))
            v.setPanelRange(panel, x.min, x.max, low, high);
    };
    if (set.hasAverage()) fit(kAveragePanel, set.average);
    for (int i = 0; i < panelCount(); ++i) fit(i, set.spectra[static_cast<std::size_t>(i)]);
}

void CVeltraneDoc::reapplyBarMode() {
    if (!settings.barGraph) return;
    IDocView& v = view();
    if (set.hasAverage()) v.setLineStyle(kAveragePanel, kLineStyleBar);
    for (int i = 0; i < panelCount(); ++i) v.setLineStyle(i, kLineStyleBar);
}

}  // namespace veltrane
