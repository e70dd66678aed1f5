// The command ids not registered whole yet (document/CommandRegistry.h), with their menu text
// and empty-set rule; their handlers come from the command groups. Then every
// registered command.

#include <iterator>
#include <stdexcept>
#include <string>

#include "document/CVeltraneDoc.h"
#include "document/CommandRegistry.h"

namespace veltrane {

#define VELTRANE_REGISTERED_GROUP(name)
#define VELTRANE_COMMAND_GROUP(name) void register##name##Commands(CommandTable& table);
#include "document/commands/CommandGroups.def"
#undef VELTRANE_COMMAND_GROUP
#undef VELTRANE_REGISTERED_GROUP

namespace {

enum EntryFlags : unsigned {
    kOnEmpty = 2u,  // runs on a document without spectra
};

struct Entry {
    int id;
    const char* text;
    unsigned flags;
};

constexpr Entry kEntries[] = {
    {kCmdEvaluateDataset, "&Evaluate dataset...", 0},
    {kCmdCompareSpectra, "Com&pare spectra...", 0},
    {kCmdCompareAll, "", 0},
    {kCmdCorrelograph, "Co&rrelograph...", 0},
};


}  // namespace

void registerAllCommands(CommandTable& table) {
    for (const Entry& e : kEntries) {
        Command c;
        c.id = e.id;
        c.text = e.text;
        c.handler = [](CVeltraneDoc&) {};
        c.worksOnEmpty = (e.flags & kOnEmpty) != 0;
        table.add(std::move(c));
    }
#define VELTRANE_REGISTERED_GROUP(name)
#define VELTRANE_COMMAND_GROUP(name) register##name##Commands(table);
#include "document/commands/CommandGroups.def"
#undef VELTRANE_COMMAND_GROUP
#undef VELTRANE_REGISTERED_GROUP
    for (const CommandRegistration& r : commandRegistry().all()) {
        // One id, one command: a registration may not take over a listed id unnoticed.
        if (table.find(r.id))
            throw std::logic_error("command id " + std::to_string(r.id) + " is listed twice");
        Command c;
        c.id = r.id;
        c.text = r.text;
        c.handler = r.handler;
        c.check = r.check;
        c.worksOnEmpty = r.worksOnEmpty;
        c.framework = r.framework;
        c.frameworkCheck = r.frameworkCheck;
        // The document runs nothing for the framework's commands, as for any other command
        // that changes nothing.
        if (c.framework) c.handler = [](CVeltraneDoc&) {};
        table.add(std::move(c));
    }
}

}  // namespace veltrane
