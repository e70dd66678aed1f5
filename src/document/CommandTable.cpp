/*
 * Keeps the commands in a map keyed by id, so adding an id again replaces its entry and the ids
 * are listed in ascending order, whatever order they were added in.
 */
#include "document/CommandTable.h"

#include <utility>

namespace veltrane {

void CommandTable::add(Command command) {
    const int id = command.id;
    commands_[id] = std::move(command);
}

bool CommandTable::setHandler(int id, CommandHandler handler) {
    const auto it = commands_.find(id);
    if (it == commands_.end()) return false;
    it->second.handler = std::move(handler);
    return true;
}

const Command* CommandTable::find(int id) const {
    const auto it = commands_.find(id);
    // The pointer stays valid while other commands are added, since map nodes do not move.
    return it == commands_.end() ? nullptr : &it->second;
}

std::vector<int> CommandTable::ids() const {
    std::vector<int> out;
    out.reserve(commands_.size());
    for (const auto& [id, c] : commands_) out.push_back(id);
    return out;
}

}  // namespace veltrane
