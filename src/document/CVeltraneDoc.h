#pragma once

// The document: one spectrum set, the settings that remember the user's choices, and the
// command table that turns every menu command into its flow. How to add a command: see the
// header comment of CommandTable.h.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/cohort/CohortState.h"
#include "data/AxisTitles.h"
#include "data/SpectrumSet.h"
#include "document/CommandIds.h"
#include "document/CommandTable.h"
#include "document/DocSettings.h"
#include "document/History.h"
#include "document/HistoryRecorder.h"
#include "document/IDocUser.h"
#include "document/IDocView.h"
#include "document/NoiseCurves.h"
#include "document/WatchedUser.h"

namespace veltrane {

// The view calls that end a command, in the fixed order: resetZoomHistory, redrawPanels,
// drawCombinedGraph, labelPeaks, then the update of all views.
struct ViewRefresh {
    bool resetZoom = false;  // commands that change the x axis or the value range
    bool redraw = true;
    bool fitRange = true;  // false keeps the user's zoom (smoothing, alignment)
    // Leave combinedMode for the redraw so the hidden panels stay current (undo, TIC, crop).
    bool redrawHiddenPanels = false;
    bool drawCombined = true;
    bool labelPeaks = true;
    bool updateViews = true;
};

class CVeltraneDoc {
public:
    // The user side lives as long as the document.
    explicit CVeltraneDoc(IDocUser& user);
    CVeltraneDoc(const CVeltraneDoc&) = delete;
    CVeltraneDoc& operator=(const CVeltraneDoc&) = delete;

    SpectrumSet set;
    // The titles of the set's axes: from the file the set was first read from, or the project.
    AxisTitles axisTitles;
    DocSettings settings;
    // What was done to the data, entry by entry; onCommand keeps it.
    History history;
    // The per-spectrum peaks and bins of the cohort analysis (Tools > Cohort).
    cohort::CohortState cohort;

    // Runs the command. Returns false when no entry of the table takes the id (the framework's
    // cut, paste and pane keys); true otherwise, also when the command did nothing.
    //
    // Every command runs inside one exception boundary: an exception that leaves the handler
    // ends the command with a message ("Not enough memory to run ..." for std::bad_alloc, the
    // cause for others; nothing for OperationCancelled), the data are put back as they were
    // before it (from the snapshot the command recorded, if it recorded one; else the peaks,
    // baselines and model curves it changed in place are put back) together with the settings,
    // the views are redrawn, and the program goes on.
    bool onCommand(int id);
    // Runs a flow that no menu command starts (a panel's button) inside the same boundary;
    // `name` says what it was in a message. Returns false when it ended by an exception.
    // `mayRewriteCurves` false: the flow never replaces baselines or model curves, so they need
    // no copy to put back, even while a command that replaces them is the one running.
    bool runGuarded(const std::string& name, const std::function<void()>& flow,
                    bool mayRewriteCurves = true);
    // The history line of the running command, when the command knows it better than its
    // dialogs do (a mouse tool: "add-peak --x 1234.5"); the words a recipe runs it again by.
    // `files`: files it wrote or read that no picker chose, named in the entry.
    void recordAsStep(std::vector<std::string> words, std::vector<std::string> files = {});
    // A change made outside the command table (a panel's properties) as the history's entry:
    // the step line that makes it again; `savedUndoState`: it saved an undo state.
    void appendToHistory(std::vector<std::string> words, bool savedUndoState);
    // Whether the data changed since the document was opened or saved: a command that may
    // change the data marks it, unless it stopped short (cancelled or failed); Open and Save
    // clear it. The desktop asks before such a document is closed, so no work is lost unasked.
    // Changes made outside the command table (the view's mouse tools, a panel's properties
    // button) mark it with setModified. A document without spectra has nothing to lose, unless
    // the person emptied it: then it is changed like after any other command, and undoable.
    [[nodiscard]] bool isModified() const;
    void setModified(bool modified) { modified_ = modified; }

    // Told after every command (the mouse tools included): check marks, tool buttons and the
    // modified mark may have changed, so a frame refreshes them without polling.
    void setStateListener(std::function<void()> listener) { stateListener_ = std::move(listener); }
    void notifyStateChanged() {
        if (stateListener_) stateListener_();
    }

    // The check mark of the command's menu item and toolbar button.
    [[nodiscard]] CheckState checkState(int id) const;

    [[nodiscard]] const CommandTable& commands() const { return commands_; }
    CommandTable& commands() { return commands_; }

    // ---- Views (the first one receives the display commands) ---------------------------
    void addView(IDocView& view);
    void removeView(IDocView& view);
    [[nodiscard]] IDocView& view();
    [[nodiscard]] const IDocView& view() const;
    [[nodiscard]] const std::vector<IDocView*>& views() const { return views_; }
    // Tool and display flags of the first view.
    [[nodiscard]] ViewFlags& viewFlags() { return view().flags(); }
    [[nodiscard]] const ViewFlags& viewFlags() const;
    void updateAllViews();

    // ---- Helpers of the command flows --------------------------------------------------
    [[nodiscard]] IDocUser& user() { return watch_; }
    bool runDialog(ParamDialog& dlg) { return watch_.runDialog(dlg); }
    void message(const std::string& text, MessageKind kind = MessageKind::Error) {
        watch_.message(text, kind);
    }
    [[nodiscard]] WaitCursor waitCursor() { return WaitCursor(watch_); }
    // Runs `flow` with every request of its commands answered by `answers` instead of the
    // person (the steps of a recipe answer their commands from their words); the history
    // still notes what the commands were given.
    void runAnswered(IDocUser& answers, const std::function<void()>& flow);
    // Names a file the running command read by itself in its history entry (e.g. with its
    // checksum), beside the files chosen in its pickers.
    void noteFileRead(std::string what) { recorder_.notes.readFiles.push_back(std::move(what)); }
    // The person's side, past the answers of a running recipe (for its notices).
    [[nodiscard]] IDocUser& person() { return recorder_.target(); }

    // The x range the first spectrum panel shows now: the default range of range dialogs.
    [[nodiscard]] XRange firstPanelXRange() const { return view().panelXRange(0); }
    // Ends a command with the view calls in their fixed order.
    void refreshView(const ViewRefresh& refresh);
    // View > Baseline shows what the data hold: ticked exactly when the spectra have baselines
    // (after an undo or an open), and the average shows one only with them.
    void settleShownBaseline();
    // Each spectrum panel (and the average's) keeps the x range it shows, with its y range
    // fitted to the data within it, as a new zoom step: for commands that change the values
    // but not the axis (subtracting the baseline, an undo), so the person's zoom stays.
    void keepZoomFitHeights();
    // Bar mode: sets the bar line style on the average panel (when an average exists) and on
    // every spectrum panel; does nothing in the other modes. Commands that replace data call it
    // last so the panels keep the bar look.
    void reapplyBarMode();
    // ---- Calibrant marks (Recalibrate...) -------------------------------------------------
    // The m/z of the calibrants the last recalibration matched in a spectrum, which its panel
    // marks; null for a panel without any. Every later command that changes the data (an undo
    // too) drops them first, so a mark never stands on data it was not found in.
    [[nodiscard]] const std::vector<double>* calibrantMarks(int panel) const;
    // One list per spectrum of the set, in order.
    void setCalibrantMarks(std::vector<std::vector<double>> marks) {
        calibrantMarks_ = std::move(marks);
    }
    // ---- Noise curves (View > Noise) -----------------------------------------------------
    // The noise curve a panel shows (a spectrum position or kAveragePanel); null while the
    // noise is not shown or the panel has none. The views only read it.
    [[nodiscard]] const std::vector<double>* noiseCurve(int panel) const;
    // Brings the noise curves up to the data and has the view draw them again when any
    // changed; nothing while they are not shown. Every command ends with it, so no operation
    // has to carry the curves along; flows outside the command table call it themselves.
    void refreshNoise();
    // Estimates the curves anew with the settings' noise method, or forgets them.
    void showNoise(bool on);

    // Number of spectrum panels: one per spectrum.
    [[nodiscard]] int panelCount() const { return static_cast<int>(set.spectra.size()); }

private:
    void noteInHistory(int id, bool couldUndo);

    // Notes the dialogs and files of a command for its history entry.
    HistoryRecorder recorder_;
    // Every request to the user goes through the watch, so that onCommand can tell whether a
    // command stopped short.
    WatchedUser watch_;
    int outerCommand_ = 0;  // the command the user started, while it runs
    bool modified_ = false;
    int depth_ = 0;  // commands running now: only the outermost one has the boundary
    std::function<void()> stateListener_;
    std::vector<IDocView*> views_;
    NoiseCurves noise_;
    std::vector<std::vector<double>> calibrantMarks_;
    NullDocView nullView_;
    CommandTable commands_;
};

}  // namespace veltrane
