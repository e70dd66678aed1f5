#include "ui/MenuLayout.h"

#include <string>
#include <vector>

#include "document/CommandIds.h"
#include "document/CommandRegistry.h"
#include "ui/UiCommands.h"

namespace veltrane {

namespace {

using L = MenuLine;

constexpr MenuLine kEmptyMenu[] = {
    {L::Popup, 0, "&File"},
    {L::Item, kCmdFileNew},
    {L::Item, kCmdFileOpen},
    {L::Separator},
    {L::Item, kCmdPrintSetup},
    {L::Separator},
    {L::RecentFiles},
    {L::Separator},
    {L::Item, kCmdFileClose},
    {L::Item, kCmdAppExit},
    {L::EndPopup},
    {L::Popup, 0, "&View"},
    {L::Item, kCmdViewToolbar},
    {L::Item, kCmdViewStatusBar},
    {L::Separator},
    {L::Item, kCmdPreferences},
    {L::EndPopup},
    {L::Popup, 0, "&Help"},
    {L::Item, kCmdHelpTopics},
    {L::Separator},
    {L::Item, kCmdAppAbout},
    {L::EndPopup},
};

constexpr MenuLine kDocumentMenu[] = {
    {L::Popup, 0, "&File"},
    {L::Item, kCmdFileOpen},
    {L::Item, kCmdFileSave},
    {L::Item, kCmdFileSaveAs},
    {L::Separator},
    {L::Popup, 0, "Import"},
    {L::Item, kCmdImportFile},
    {L::Item, kCmdImportFolder},
    {L::Item, kCmdImportAverage},
    {L::EndPopup},
    {L::Popup, 0, "Export"},
    {L::EndPopup},
    {L::Item, kCmdExportFigure},
    {L::Separator},
    {L::Item, kCmdSaveRecipe},
    {L::Item, kCmdApplyRecipe},
    {L::Item, kCmdPrintSetup},
    {L::EndPopup},
    {L::Popup, 0, "&Edit"},
    {L::EndPopup},
    {L::Popup, 0, "&View"},
    {L::Item, kCmdViewSpectra},
    {L::Item, kCmdViewHistory},
    {L::Separator},
    {L::Popup, 0, "Baseline method"},
    {L::EndPopup},
    {L::Popup, 0, "View As"},
    {L::Item, kCmdViewHeatMap},
    {L::EndPopup},
    {L::Popup, 0, "&Intensity scale"},
    {L::Item, kCmdIntensityLinear},
    {L::Item, kCmdIntensitySqrt},
    {L::Item, kCmdIntensityLog},
    {L::EndPopup},
    {L::Separator},
    {L::Item, kCmdPreferences},
    {L::EndPopup},
    {L::Popup, 0, "&Spectrum"},
    {L::EndPopup},
    {L::Popup, 0, "&Processing"},
    {L::Separator},
    {L::Popup, 0, "Spectra alignment"},
    {L::EndPopup},
    {L::EndPopup},
    {L::Popup, 0, "&Tools"},
    {L::Separator},
    {L::Item, kCmdCompareSpectra},
    {L::Item, kCmdCorrelograph},
    {L::Item, kCmdEvaluateDataset},
    {L::EndPopup},
    {L::Popup, 0, "&Window"},
    {L::EndPopup},
    {L::Popup, 0, "&Help"},
    {L::EndPopup},
};

constexpr int kToolbar[] = {
    kCmdFileOpen,
    kCmdFileSave,
    0,
    kCmdImportFile,
    kCmdImportFolder,
    kCmdImportAverage,
    // The registered export and view-mode buttons come between, the modes after a separator.
    kCmdViewHeatMap,
    kCmdIntensityLinear,
    kCmdIntensitySqrt,
    kCmdIntensityLog,
    // View baseline, the tools, the zoom history, the peak and processing commands, the alignment
    // choice and the framework's About and help follow, placed by their registrations.
};

struct PromptEntry {
    int id;
    const char* prompt;
    const char* tooltip;
};

// The program's own commands first, then the framework's standard texts.
constexpr PromptEntry kPrompts[] = {
    {kCmdImportFile, "Import from single file (file may contain one spectrum or multiple spectra)",
     "Import single file"},
    {kCmdImportFolder, "Import from folder containing spectrum files", "Import folder"},
    {kCmdImportAverage, "Import file containing an average spectrum", "Import average spectrum"},
    {kCmdSaveRecipe, "Writes the processing history as a recipe file, to run again on other data",
     "Save as recipe"},
    {kCmdApplyRecipe, "Runs the steps of a recipe file on the spectra, one undo step each",
     "Apply recipe"},
    {kCmdFileOpen, "Open an existing document", "Open"},
    {kCmdFileSave, "Save the active document", "Save"},
    {kCmdFileSaveAs, "Save the active document with a new name", "Save As"},
    {kCmdPrintSetup, "Change the printer and printing options", "Print Setup"},
};

// The registered commands placed into a layout: each right before or after the item its place
// names (registered items included, so one may follow another), or at the end of its pop-up.
// `put` takes 0 for a separator.
class Placer {
public:
    explicit Placer(bool menu) : menu_(menu) {}

    template <typename Put>
    void item(int id, const Put& put) const {
        for (const CommandRegistration& r : commandRegistry().all())
            if (place(r).before == id) item(r.id, put);
        const CommandRegistration* self = commandRegistry().find(id);
        if (self && place(*self).separatorBefore) put(0);
        put(id);
        if (self && place(*self).separatorAfter) put(0);
        for (const CommandRegistration& r : commandRegistry().all())
            if (place(r).after == id) item(r.id, put);
    }
    template <typename Put>
    void startOfPopup(const std::string& popup, const Put& put) const {
        for (const CommandRegistration& r : commandRegistry().all())
            if (inPopup(r, popup) && place(r).first) item(r.id, put);
    }
    template <typename Put>
    void endOfPopup(const std::string& popup, const Put& put) const {
        for (const CommandRegistration& r : commandRegistry().all())
            if (inPopup(r, popup) && !place(r).first) item(r.id, put);
    }
    // Outside the sub-menu, right before it or (`after`) right after it.
    template <typename Put>
    void besidePopup(const std::string& popup, bool after, const Put& put) const {
        for (const CommandRegistration& r : commandRegistry().all())
            if (popup == (after ? place(r).afterPopup : place(r).beforePopup)) item(r.id, put);
    }
    template <typename Put>
    void last(const Put& put) const {
        for (const CommandRegistration& r : commandRegistry().all())
            if (place(r).last) item(r.id, put);
    }

private:
    [[nodiscard]] const Place& place(const CommandRegistration& r) const {
        return menu_ ? r.menu : r.toolbar;
    }
    [[nodiscard]] bool inPopup(const CommandRegistration& r, const std::string& popup) const {
        const Place& p = place(r);
        return p.after == 0 && p.before == 0 && *p.beforePopup == 0 && *p.afterPopup == 0 &&
               !p.last && popup == p.popup;
    }
    bool menu_;
};

std::vector<MenuLine> placeRegisteredCommands(std::span<const MenuLine> base) {
    std::vector<MenuLine> out;
    std::vector<std::string> popups;
    const Placer placer(true);
    // The framework's list of recent files stands where its command is placed.
    const auto put = [&out](int id) {
        out.push_back(id == 0                ? MenuLine{L::Separator}
                      : id == kCmdRecentFile ? MenuLine{L::RecentFiles}
                                             : MenuLine{L::Item, id});
    };
    for (const MenuLine& line : base) {
        switch (line.kind) {
            case L::Popup:
                placer.besidePopup(line.text, false, put);
                popups.emplace_back(line.text);
                out.push_back(line);
                placer.startOfPopup(popups.back(), put);
                break;
            case L::EndPopup: {
                placer.endOfPopup(popups.back(), put);
                const std::string closed = popups.back();
                popups.pop_back();
                out.push_back(line);
                placer.besidePopup(closed, true, put);
                break;
            }
            case L::Item:
                placer.item(line.id, put);
                break;
            default:
                out.push_back(line);
        }
    }
    return out;
}

std::vector<int> placeRegisteredButtons(std::span<const int> base) {
    std::vector<int> out;
    const Placer placer(false);
    const auto put = [&out](int placed) { out.push_back(placed); };
    for (const int id : base) {
        if (id == 0)
            out.push_back(0);
        else
            placer.item(id, put);
    }
    placer.last(put);
    return out;
}

}  // namespace

std::span<const MenuLine> emptyMenuLayout() { return kEmptyMenu; }
std::span<const MenuLine> documentMenuLayout() {
    static const std::vector<MenuLine> layout = placeRegisteredCommands(kDocumentMenu);
    return layout;
}
std::span<const int> toolbarLayout() {
    static const std::vector<int> layout = placeRegisteredButtons(kToolbar);
    return layout;
}

QList<QKeySequence> commandKeys(int id) {
    if (const CommandRegistration* r = commandRegistry().find(id); r && !r->keys.empty()) {
        QList<QKeySequence> keys;
        for (const std::string& k : r->keys)
            keys.push_back(QKeySequence::fromString(QString::fromStdString(k),
                                                    QKeySequence::PortableText));
        return keys;
    }
    switch (id) {
        case kCmdFileOpen:
            return {QKeySequence(Qt::CTRL | Qt::Key_O)};
        case kCmdFileSave:
            return {QKeySequence(Qt::CTRL | Qt::Key_S)};
        default:
            return {};
    }
}

CommandPrompt commandPrompt(int id) {
    if (const CommandRegistration* r = commandRegistry().find(id))
        return {QString::fromStdString(r->prompt), QString::fromStdString(r->tooltip)};
    for (const PromptEntry& e : kPrompts)
        if (e.id == id) return {QString::fromUtf8(e.prompt), QString::fromUtf8(e.tooltip)};
    return {};
}

}  // namespace veltrane
