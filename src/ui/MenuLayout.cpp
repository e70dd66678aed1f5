#include "ui/MenuLayout.h"

#include <algorithm>
#include <string>
#include <vector>

#include "document/CommandIds.h"
#include "document/CommandRegistry.h"
#include "ui/UiCommands.h"

namespace veltrane {

namespace {

using L = MenuLine;

constexpr MenuLine kDocumentMenu[] = {
    {L::Popup, 0, "&File"},
    {L::Popup, 0, "Import"},
    {L::EndPopup},
    {L::Popup, 0, "Export"},
    {L::EndPopup},
    {L::Item, kCmdExportFigure},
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
    {L::EndPopup},
    {L::Popup, 0, "&Window"},
    {L::EndPopup},
    {L::Popup, 0, "&Help"},
    {L::EndPopup},
};

constexpr int kToolbar[] = {
    // New, Open, Save, the imports, the exports and the view modes come first, placed by their
    // registrations.
    kCmdViewHeatMap,
    kCmdIntensityLinear,
    kCmdIntensitySqrt,
    kCmdIntensityLog,
    // View baseline, the tools, the zoom history, the peak and processing commands, the alignment
    // choice and the framework's About and help follow, placed by their registrations.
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
    // The toolbar is one pop-up without a text: `first` puts a button at its start.
    placer.startOfPopup("", put);
    for (const int id : base) {
        if (id == 0)
            out.push_back(0);
        else
            placer.item(id, put);
    }
    placer.last(put);
    return out;
}

// The desktop's Preferences needs no document either.
bool onBarWithoutDocument(int id) {
    if (id == kCmdPreferences) return true;
    const CommandRegistration* r = commandRegistry().find(id);
    return r && r->withoutDocument;
}

int commandOf(const MenuLine& line) {
    return line.kind == L::RecentFiles ? kCmdRecentFile : line.kind == L::Item ? line.id : 0;
}

// The lines up to the end of the pop-up they are in, without the pop-ups left empty and the
// separators left with nothing on one side.
std::vector<MenuLine> tidy(const std::vector<MenuLine>& lines, std::size_t& k) {
    std::vector<MenuLine> out;
    bool separator = false;
    const auto add = [&](const std::vector<MenuLine>& part) {
        if (separator && !out.empty()) out.push_back({L::Separator});
        separator = false;
        out.insert(out.end(), part.begin(), part.end());
    };
    while (k < lines.size()) {
        const MenuLine& line = lines[k++];
        if (line.kind == L::EndPopup) break;
        if (line.kind == L::Separator) {
            separator = true;
        } else if (line.kind == L::Popup) {
            std::vector<MenuLine> inner = tidy(lines, k);
            if (inner.empty()) continue;
            inner.insert(inner.begin(), line);
            inner.push_back({L::EndPopup});
            add(inner);
        } else {
            add({line});
        }
    }
    return out;
}

// The bar without a document is the document bar with only the commands that need none, in its
// order; one whose registration gives it a place of its own there sits right before or after
// the item named.
std::vector<MenuLine> barWithoutDocument(std::span<const MenuLine> documentBar) {
    const auto ownPlace = [](int id) -> const Place* {
        const CommandRegistration* r = commandRegistry().find(id);
        return r && !r->placeWithoutDocument.none() ? &r->placeWithoutDocument : nullptr;
    };
    std::vector<MenuLine> lines;
    for (const MenuLine& line : documentBar) {
        const int id = commandOf(line);
        if (id == 0 || (onBarWithoutDocument(id) && !ownPlace(id))) lines.push_back(line);
    }
    for (const CommandRegistration& r : commandRegistry().all()) {
        const Place* place = r.withoutDocument ? ownPlace(r.id) : nullptr;
        if (!place) continue;
        const int anchor = place->before ? place->before : place->after;
        auto at = std::find_if(lines.begin(), lines.end(),
                               [anchor](const MenuLine& l) { return commandOf(l) == anchor; });
        if (at == lines.end()) continue;  // registrationProblems names it
        if (!place->before) ++at;
        std::vector<MenuLine> put;
        if (place->separatorBefore) put.push_back({L::Separator});
        put.push_back(r.id == kCmdRecentFile ? MenuLine{L::RecentFiles} : MenuLine{L::Item, r.id});
        if (place->separatorAfter) put.push_back({L::Separator});
        lines.insert(at, put.begin(), put.end());
    }
    std::size_t k = 0;
    return tidy(lines, k);
}

}  // namespace

std::span<const MenuLine> documentMenuLayout() {
    static const std::vector<MenuLine> layout = placeRegisteredCommands(kDocumentMenu);
    return layout;
}
std::span<const MenuLine> emptyMenuLayout() {
    static const std::vector<MenuLine> layout = barWithoutDocument(documentMenuLayout());
    return layout;
}
std::span<const int> toolbarLayout() {
    static const std::vector<int> layout = placeRegisteredButtons(kToolbar);
    return layout;
}

QList<QKeySequence> commandKeys(int id) {
    QList<QKeySequence> keys;
    if (const CommandRegistration* r = commandRegistry().find(id))
        for (const std::string& k : r->keys)
            keys.push_back(QKeySequence::fromString(QString::fromStdString(k),
                                                    QKeySequence::PortableText));
    return keys;
}

CommandPrompt commandPrompt(int id) {
    if (const CommandRegistration* r = commandRegistry().find(id))
        return {QString::fromStdString(r->prompt), QString::fromStdString(r->tooltip)};
    return {};
}

}  // namespace veltrane
