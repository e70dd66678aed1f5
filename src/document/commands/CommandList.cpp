// The document's command table: the mouse actions the views run (their groups add them), then
// every registered command (document/CommandRegistry.h).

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

void registerAllCommands(CommandTable& table) {
#define VELTRANE_REGISTERED_GROUP(name)
#define VELTRANE_COMMAND_GROUP(name) register##name##Commands(table);
#include "document/commands/CommandGroups.def"
#undef VELTRANE_COMMAND_GROUP
#undef VELTRANE_REGISTERED_GROUP
    for (const CommandRegistration& r : commandRegistry().all()) {
        // One id, one command: a registration may not take over a mouse action's id unnoticed.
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
