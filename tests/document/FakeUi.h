/*
 * Lets tests drive a document without a window: the test queues answers, runs a command that
 * consumes them, then reads what was recorded. Dialog steps, answers and picker paths wait in
 * three separate queues, so order holds within a kind but not between kinds. Asking for more than
 * was queued records a test failure and returns the cancelling result, so the command can still
 * end. The view side needs no script: its public fields supply what its queries return, and
 * drawing calls become strings that tests compare with literals.
 */
#pragma once

// Scripted stand-ins for the two sides of a document. FakeUser answers from queues filled by
// the test (in order, per kind) and records what the document showed; FakeView records every
// call in order as a short string ("redrawPanels(1,0)", "setLineStyle(-1,9)").

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "document/IDocUser.h"
#include "document/IDocView.h"

namespace veltrane::testing {

struct ShownMessage {
    std::string text;
    MessageKind kind;
};

class FakeUser final : public IDocUser {
public:
    // ---- Script ------------------------------------------------------------------------
    // The next dialog must be a `Dlg`; `fill` changes its fields (it sees the initial values)
    // and the dialog is confirmed. An invalid fill keeps the dialog open for the next entry.
    template <typename Dlg>
    void fillDialog(std::function<void(Dlg&)> fill) {
        // The closure keeps its own copy of `fill`, which runs only when the document opens the
        // dialog.
        dialogs_.push_back({Dlg::kId, [fill](ParamDialog& d) {
                                auto* typed = dynamic_cast<Dlg*>(&d);
                                // ASSERT leaves only this lambda: on a wrong type the fields stay
                                // unfilled and runDialog goes on to validate the dialog.
                                ASSERT_NE(typed, nullptr) << "dialog " << d.id();
                                fill(*typed);
                            }});
    }
    // The next dialog must have the id `id`; each field is set from its text as a recipe sets
    // it (for a dialog a test cannot name by its class, as a registration's own).
    void fillFields(const char* id, std::vector<std::pair<std::string, std::string>> fields) {
        // Only the pointer `id` is stored, so the text must outlive the step, as a string literal
        // does; `fields` is copied.
        dialogs_.push_back({id, [fields](ParamDialog& d) {
                                for (const auto& [name, text] : fields)
                                    ASSERT_EQ(d.setFieldText(name, text), "") << name;
                            }});
    }
    // The next dialog is confirmed as it opened.
    void acceptDialog() {
        // A null id matches whichever dialog opens. The lambda does nothing but must be there,
        // since an empty function means cancel.
        dialogs_.push_back({nullptr, [](ParamDialog&) {}});
    }
    // The next dialog is cancelled.
    void cancelDialog() { dialogs_.push_back({nullptr, nullptr}); }
    void queueAnswer(Answer a) { answers_.push_back(a); }
    // Answers of the file and folder pickers, in order; nothing means Cancel.
    void queuePath(std::optional<std::string> path) { paths_.push_back(std::move(path)); }

    // ---- What the document showed ------------------------------------------------------
    std::vector<std::string> dialogsShown;      // ids, once per opening
    // One entry per refused fill: two invalid fills and then a valid one leave two entries here
    // but a single id in dialogsShown.
    std::vector<std::string> validationErrors;  // messages of refused dialog entries
    std::vector<ShownMessage> messages;
    std::vector<std::string> questions;
    std::vector<FileDialogSpec> fileDialogs;
    std::vector<std::string> folderTitles;
    std::vector<std::string> folderStarts;
    std::string clipboard;
    // Counts begins and never goes down: two nested begins with their ends leave waitBegins 2,
    // waitDepth 0 and maxWaitDepth 2.
    int waitBegins = 0;
    int waitDepth = 0;
    int maxWaitDepth = 0;

    [[nodiscard]] std::vector<std::string> messageTexts() const {
        std::vector<std::string> out;
        for (const auto& m : messages) out.push_back(m.text);
        return out;
    }
    [[nodiscard]] bool scriptUsedUp() const {
        return dialogs_.empty() && answers_.empty() && paths_.empty();
    }

    // ---- IDocUser ----------------------------------------------------------------------
    bool runDialog(ParamDialog& dlg) override {
        dialogsShown.push_back(dlg.id());
        for (;;) {
            // Also reached when the last queued fill was refused: with no further entry the dialog
            // could never close, so it fails and cancels.
            if (dialogs_.empty()) {
                ADD_FAILURE() << "unexpected dialog " << dlg.id();
                return false;
            }
            // The step leaves the queue before it runs, so a fill may itself queue further steps.
            DialogStep step = std::move(dialogs_.front());
            dialogs_.pop_front();
            // Comes before the id check, so a cancel step fits whichever dialog opens and nothing
            // is validated.
            if (!step.fill) return false;
            if (step.expectedId) {
                EXPECT_STREQ(dlg.id(), step.expectedId);
            }
            step.fill(dlg);
            // An empty string means valid. After a refusal the same `dlg` goes round again, and
            // nothing here resets its fields, so the next step builds on the refused entries.
            const std::string error = dlg.validate();
            if (error.empty()) return true;
            validationErrors.push_back(error);
        }
    }
    void message(const std::string& text, MessageKind kind) override {
        messages.push_back({text, kind});
    }
    Answer ask(const std::string& text) override {
        questions.push_back(text);
        if (answers_.empty()) {
            ADD_FAILURE() << "unexpected question: " << text;
            return Answer::Cancel;
        }
        // Copied out first, because pop_front destroys the element that front() refers to.
        const Answer a = answers_.front();
        answers_.pop_front();
        return a;
    }
    std::optional<std::string> openFile(const FileDialogSpec& spec) override {
        fileDialogs.push_back(spec);
        return nextPath(spec.title);
    }
    std::optional<std::string> saveFile(const FileDialogSpec& spec) override {
        fileDialogs.push_back(spec);
        return nextPath(spec.title);
    }
    std::optional<std::string> pickFolder(const std::string& title,
                                          const std::string& initialFolder) override {
        // Title and start folder are pushed together, so the same index in both lists belongs to
        // the same opening.
        folderTitles.push_back(title);
        folderStarts.push_back(initialFolder);
        return nextPath(title);
    }
    void beginWaitCursor() override {
        ++waitBegins;
        ++waitDepth;
        if (waitDepth > maxWaitDepth) maxWaitDepth = waitDepth;
    }
    void endWaitCursor() override {
        // EXPECT does not stop the call: a surplus end takes the depth to -1, which the fixture's
        // final zero check reports too unless a later begin evens it out.
        EXPECT_GT(waitDepth, 0) << "wait cursor ended more often than begun";
        --waitDepth;
    }
    void setClipboardText(const std::string& text) override { clipboard = text; }

private:
    struct DialogStep {
        const char* expectedId = nullptr;
        std::function<void(ParamDialog&)> fill;  // empty: cancel
    };
    // Open, save and folder pickers share this one queue, so paths must be queued in the order the
    // pickers appear, whatever their kind. A queued nullopt is a scripted Cancel; an empty queue
    // is a failure.
    std::optional<std::string> nextPath(const std::string& title) {
        if (paths_.empty()) {
            ADD_FAILURE() << "unexpected picker: " << title;
            return std::nullopt;
        }
        auto p = std::move(paths_.front());
        paths_.pop_front();
        return p;
    }
    std::deque<DialogStep> dialogs_;
    std::deque<Answer> answers_;
    std::deque<std::optional<std::string>> paths_;
};

// Queries and flags() leave no entry in `calls`, so an empty list means that no drawing or other
// action was requested, not that the view was never consulted.
class FakeView final : public IDocView {
public:
    // ---- Set-up ------------------------------------------------------------------------
    XRange shownX{0.0, 0.0};  // what every spectrum panel shows now
    XRange fullX{0.0, 0.0};   // every spectrum panel's full range
    // The import test expects "layoutPanels(800)" from a view of this width, so changing the
    // default can break that literal.
    int width = 820;
    bool combinedCreated = false;
    XRange selection{0.0, 0.0};  // what the person clicked or dragged with a mouse tool
    bool keepsRanges = true;     // false: a view like the command line's, keeping no ranges

    // ---- Record --------------------------------------------------------------------------
    std::vector<std::string> calls;
    ViewFlags viewFlags;

    // Empties only `calls`; `ranges`, the flags and combinedCreated carry over from one command to
    // the next within a test.
    void clear() { calls.clear(); }
    // Matches the whole string: "redrawPanels(1,0)" does not count "redrawPanels(1,0)[combined]".
    [[nodiscard]] int count(const std::string& call) const {
        int n = 0;
        for (const auto& c : calls) n += c == call;
        return n;
    }
    // The calls whose text starts with `prefix`, in order.
    [[nodiscard]] std::vector<std::string> named(const std::string& prefix) const {
        // The prefix "drawPanel" also picks up "drawPanelModels(0)"; include the bracket,
        // "drawPanel(", to keep them apart.
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }

    // ---- IDocView --------------------------------------------------------------------------
    ViewFlags& flags() override { return viewFlags; }
    [[nodiscard]] bool keepsPanelRanges() const override { return keepsRanges; }
    void resetZoomHistory() override { log("resetZoomHistory"); }
    void redrawPanels(bool fit, bool fast) override {
        // The suffix tells the mode at the moment of the call, which a test could not recover from
        // the flags afterwards.
        log("redrawPanels(" + b(fit) + "," + b(fast) + ")" +
            (viewFlags.combinedMode ? "[combined]" : ""));
    }
    void drawCombinedGraph(bool fast) override {
        // The graph counts as created only when drawn in combined mode, though the call is logged
        // either way; nothing here sets it back to false.
        if (viewFlags.combinedMode) combinedCreated = true;
        log("drawCombinedGraph(" + b(fast) + ")");
    }
    void labelPeaks() override { log("labelPeaks"); }
    void plotPeakBars() override { log("plotPeakBars"); }
    void layoutPanels(int w) override { log("layoutPanels(" + std::to_string(w) + ")"); }
    [[nodiscard]] int windowWidth() const override { return width; }
    void restorePanels() override { log("restorePanels"); }
    void drawBaselines() override { log("drawBaselines"); }
    void removeBaselines() override { log("removeBaselines"); }
    void drawNoise() override { log("drawNoise"); }
    void removeNoise() override { log("removeNoise"); }
    bool drawAllModels() override {
        log("drawAllModels");
        return true;
    }
    void removeAllModelCurves() override { log("removeAllModelCurves"); }
    void removePanelState(int p) override { log("removePanelState(" + std::to_string(p) + ")"); }
    void createAveragePanel() override { log("createAveragePanel"); }
    void hideWindow() override { log("hideWindow"); }
    void update() override { log("update"); }
    void drawPanel(int p, bool fit, bool fast, bool bar) override {
        log("drawPanel(" + std::to_string(p) + "," + b(fit) + "," + b(fast) + "," + b(bar) + ")");
    }
    void setPanelRange(int p, double x0, double x1, double y0, double y1) override {
        // The text names only the panel; the limits go to `ranges` as doubles, so tests can
        // compare them without number formatting.
        log("setPanelRange(" + std::to_string(p) + ")");
        ranges.push_back({p, x0, x1, y0, y1});
    }
    void clearZoomHistory(int p) override { log("clearZoomHistory(" + std::to_string(p) + ")"); }
    void labelPanelPeaks(int p) override { log("labelPanelPeaks(" + std::to_string(p) + ")"); }
    void plotPanelPeakBars(int p) override { log("plotPanelPeakBars(" + std::to_string(p) + ")"); }
    bool drawPanelModels(int p) override {
        log("drawPanelModels(" + std::to_string(p) + ")");
        return true;
    }
    void setLineStyle(int p, int style) override {
        log("setLineStyle(" + std::to_string(p) + "," + std::to_string(style) + ")");
    }
    [[nodiscard]] XRange panelXRange(int) const override { return shownX; }
    [[nodiscard]] XRange panelFullXRange(int) const override { return fullX; }
    void undoZoom(int p) override { log("undoZoom(" + std::to_string(p) + ")"); }
    void undoAllZoom(int p, bool relative) override {
        log("undoAllZoom(" + std::to_string(p) + "," + b(relative) + ")");
    }
    void autoRange(int p) override { log("autoRange(" + std::to_string(p) + ")"); }
    void setTracking(int p, bool on) override {
        log("setTracking(" + std::to_string(p) + "," + b(on) + ")");
    }
    [[nodiscard]] bool combinedGraphCreated() const override { return combinedCreated; }
    void printCombinedGraph() override { log(std::string("printCombinedGraph") + mode()); }
    void copyCombinedGraph() override { log(std::string("copyCombinedGraph") + mode()); }
    void zoomCombinedGraph(double, double) override { log("zoomCombinedGraph"); }
    [[nodiscard]] XRange toolSelection() const override { return selection; }

    // Filled by position in setPanelRange, so the field order must stay panel, x limits, y limits.
    struct RangeCall {
        int panel;
        double xMin, xMax, yMin, yMax;
    };
    std::vector<RangeCall> ranges;

private:
    static std::string b(bool v) { return v ? "1" : "0"; }
    [[nodiscard]] const char* mode() const { return viewFlags.combinedMode ? "[combined]" : ""; }
    void log(std::string call) { calls.push_back(std::move(call)); }
};

}  // namespace veltrane::testing
