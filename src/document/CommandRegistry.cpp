/*
 * Collects the command registrations of the groups into one table, looks them up by id, step name
 * or dialog id, and checks them for contradictions. The table is built on the first call of
 * commandRegistry(): the group functions fill a registry, and build() copies it entry by entry
 * through complete(), so that each step agrees with its command. The step queries at namespace
 * level read that shared table, while registrationProblems() checks whichever registry it is
 * handed. Lookups give null when nothing matches, and otherwise a pointer into the registry's own
 * entries.
 */
#include "document/CommandRegistry.h"

#include <set>

namespace veltrane {

// The group list is included twice with different meanings of the same two macros. Here a
// registered group named X becomes the declaration of registerXCommands, and in build() the call
// of it; a plain group expands to nothing both times.
#define VELTRANE_COMMAND_GROUP(name)
#define VELTRANE_REGISTERED_GROUP(name) void register##name##Commands(CommandRegistry& registry);
#include "document/commands/CommandGroups.def"
#undef VELTRANE_REGISTERED_GROUP
#undef VELTRANE_COMMAND_GROUP

namespace {

// What a registration says once, set into the parts that other readers take it from.
void complete(CommandRegistration& r) {
    StepSpec& step = r.step;
    // A command without a step keeps its step untouched, so the empty name still marks it as
    // having none.
    if (step.name.empty()) return;
    step.command = r.id;
    // Dialogs the registration listed for the step itself win; the command's own dialog only fills
    // an empty list.
    if (step.dialogs.empty() && r.dialog) step.dialogs = {r.dialog};
    step.inHistory = r.recorded;
    step.savesUndoState = r.undo == UndoKind::Snapshot;
    step.stream = r.stream;
}

CommandRegistry build() {
    CommandRegistry registry;
#define VELTRANE_COMMAND_GROUP(name)
#define VELTRANE_REGISTERED_GROUP(name) register##name##Commands(registry);
#include "document/commands/CommandGroups.def"
#undef VELTRANE_REGISTERED_GROUP
#undef VELTRANE_COMMAND_GROUP
    // The entries are completed on copies, which then move into a second registry; the lookups
    // therefore never see a half-filled step.
    CommandRegistry completed;
    for (CommandRegistration r : registry.all()) {
        complete(r);
        completed.add(std::move(r));
    }
    return completed;
}

}  // namespace

const CommandRegistration* CommandRegistry::find(int id) const {
    for (const CommandRegistration& r : entries_)
        if (r.id == id) return &r;
    return nullptr;
}

const CommandRegistration* CommandRegistry::findStep(const std::string& step) const {
    // Entries without a step have an empty name, so an empty search would otherwise match the
    // first of them.
    if (step.empty()) return nullptr;
    for (const CommandRegistration& r : entries_)
        if (r.step.name == step) return &r;
    return nullptr;
}

// Makes a dialog for each entry it passes just to ask its id, so a call costs more than the other
// lookups.
const CommandRegistration* CommandRegistry::findDialog(const std::string& dialogId) const {
    for (const CommandRegistration& r : entries_)
        if (r.dialog && r.dialog()->id() == dialogId) return &r;
    return nullptr;
}

const CommandRegistration* CommandRegistry::findShownDialog(const std::string& dialogId) const {
    // The command that owns the dialog goes before one that merely shows it, wherever the two
    // stand in the table.
    if (const CommandRegistration* r = findDialog(dialogId)) return r;
    for (const CommandRegistration& r : entries_)
        for (DialogFactory make : r.shownDialogs)
            if (make && make()->id() == dialogId) return &r;
    return nullptr;
}

const CommandRegistration* CommandRegistry::findAnyStep(const std::string& step) const {
    if (step.empty()) return nullptr;
    for (const CommandRegistration& r : entries_)
        if (r.step.name == step || r.commandLineStep == step) return &r;
    return nullptr;
}

const CommandRegistry& commandRegistry() {
    // Built once, on first use, and constant afterwards, so pointers from its lookups stay good
    // while the program runs.
    static const CommandRegistry registry = build();
    return registry;
}

// An unknown step gives None, the same answer as a step that has no path.
StepPath stepPath(const std::string& step) {
    const CommandRegistration* r = commandRegistry().findAnyStep(step);
    return r ? r->path : StepPath::None;
}

bool namesWrittenPath(const std::string& step, const std::string& option) {
    const CommandRegistration* r = commandRegistry().findAnyStep(step);
    if (!r || (r->path != StepPath::WritesFile && r->path != StepPath::WritesFolder)) return false;
    // With a path option, only that exact option counts. Without one the path is a bare word:
    // "out.csv" is taken, "--width" and an empty word are not.
    if (!r->pathOption.empty()) return option == r->pathOption;
    return !option.empty() && option.front() != '-';
}

// Gathers every problem instead of stopping at the first; an empty result means that no rule below
// was broken.
std::vector<std::string> registrationProblems(const CommandRegistry& registry) {
    std::vector<std::string> problems;
    std::set<int> ids;
    std::set<std::string> steps;
    for (const CommandRegistration& r : registry.all()) {
        const std::string who =
            "command " + std::to_string(r.id) + (r.text.empty() ? "" : " \"" + r.text + "\"");
        const auto missing = [&](const char* what) { problems.push_back(who + ": no " + what); };
        if (r.id <= 0) missing("id");
        if (!ids.insert(r.id).second) problems.push_back(who + ": id registered twice");
        if (r.text.empty() && !r.menu.none()) missing("menu text");
        if (!r.handler && !r.framework) missing("handler");
        if (r.handler && r.framework)
            problems.push_back(who + ": a handler, and served by the framework");
        if (r.menu.none() && r.toolbar.none() && r.keys.empty() && r.commandLineStep.empty())
            missing("place on a menu or the toolbar, or a key");
        // The toolbar has no sub-menus, and a menu no end after the desktop's own items.
        if (r.menu.last || *r.toolbar.beforePopup || *r.toolbar.afterPopup || *r.toolbar.popup)
            problems.push_back(who + ": a place the menu or the toolbar does not have");
        if (!r.commandLineStep.empty() && !r.step.name.empty())
            problems.push_back(who + ": a step, and the command line's own step");
        if (r.withoutDocument && r.menu.none()) missing("menu place for the bar without a document");
        // Such a place needs both the withoutDocument mark and a neighbour to stand beside: after
        // and before both 0 is reported.
        const Place& alone = r.placeWithoutDocument;
        if (!alone.none() && (!r.withoutDocument || (alone.after == 0 && alone.before == 0)))
            problems.push_back(who + ": a place without a document that names no item there");
        // The framework shows its own tip for the recent files (their paths).
        if (!r.noPrompt && r.prompt.empty()) missing("status-bar prompt");
        if (!r.noPrompt && !r.framework && r.tooltip.empty()) missing("tooltip");
        if (r.noPrompt && !(r.prompt.empty() && r.tooltip.empty()))
            problems.push_back(who + ": a prompt or tooltip, and noPrompt");
        if (r.icon.size() > 3) problems.push_back(who + ": icon longer than three letters");
        if ((r.dialog || !r.shownDialogs.empty()) && r.helpHeading.empty())
            missing("help heading for its dialog");
        for (DialogFactory make : r.shownDialogs)
            if (!make) missing("factory of a dialog it shows");
        // A picker's path is read or written, and a step without one has nothing to say so of.
        const bool namesPath = !r.step.path.empty() || !r.pathOption.empty();
        if (namesPath && r.path == StepPath::None)
            problems.push_back(who + ": a path, and not whether it reads or writes it");
        if (!namesPath && r.path != StepPath::None)
            problems.push_back(who + ": reads or writes a path, and names none");
        if (!r.pathOption.empty() && r.commandLineStep.empty())
            problems.push_back(who + ": a path option, and no command line's own step");
        if (r.step.name.empty()) {
            // A command that changes the data or writes a file is recorded as its step.
            // (A command line's own step is the line of one that records itself.)
            if (r.recorded && !r.framework && r.commandLineStep.empty())
                missing("step for its history line");
            continue;
        }
        if (!steps.insert(r.step.name).second)
            problems.push_back(who + ": step " + r.step.name + " registered twice");
        if (r.step.help.empty()) missing("step help");
        // complete() sets this id, so the check matters for a registry that did not go through
        // build().
        if (r.step.command != r.id) problems.push_back(who + ": step runs another command");
        if (!r.step.path.empty() && r.step.pathHelp.empty()) missing("help of the step's path");
        for (DialogFactory make : r.step.dialogs) {
            if (!make) {
                missing("dialog for one of the step's option sets");
                continue;
            }
            const auto fields = make()->fieldInfos();
            for (const std::string& p : r.step.positionals) {
                bool found = false;
                for (const FieldInfo& f : fields) found = found || f.name == p;
                // Positionals are required of the first dialog only. With positional "a", a first
                // dialog having fields a and b passes, and a second one having only c is not
                // reported.
                if (!found && make == r.step.dialogs.front())
                    problems.push_back(who + ": positional " + p + " is no field of its dialog");
            }
        }
    }
    return problems;
}

}  // namespace veltrane
