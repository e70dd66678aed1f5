/*
 * Turns a step table entry into a command-line step: define() declares its options, and run()
 * collects the parsed values and hands them to runStep inside the session's flow.
 */
#include "CommandSteps.h"

#include "CliUserInterface.h"

namespace veltrane::cli {

void TableStep::define(StepOptions& app) {
    if (!spec_.path.empty()) app.add_option(spec_.path, path_, spec_.pathHelp)->required();
    options_.define(app);
    for (const StepExtraOption& extra : spec_.extras) {
        if (extra.flag) {
            // The parser keeps a reference to the new element; a deque leaves it valid as more are
            // added.
            app.add_flag(extra.name, flags_.emplace_back(false), extra.help);
        } else {
            app.add_option(extra.name, choices_.emplace_back(extra.defaultValue), extra.help)
                ->oneOf(extra.choices)
                ->capture_default_str();
        }
    }
    if (!spec_.footer.empty()) app.footer(spec_.footer);
}

void TableStep::run(CliSession& session) {
    StepValues values = options_.values();
    if (!spec_.path.empty()) values.path = path_;
    auto flag = flags_.begin();
    auto choice = choices_.begin();
    // Must walk the extras in define()'s order, since values are matched by position. A flag left
    // off is skipped but still advances its iterator.
    for (const StepExtraOption& extra : spec_.extras) {
        if (!extra.flag)
            values.extras.emplace_back(extra.name, *choice++);
        else if (*flag++)
            values.extras.emplace_back(extra.name, "1");
    }
    session.runFlow([&] { runStep(session.doc, spec_, values, session.ui); });
}

// `name` must be in the table, and the entry must outlive the registry, which keeps its pointer.
void addTableStep(StepRegistry& registry, const std::string& name) {
    const StepSpec* spec = findStep(name);
    registry.add(spec->name, spec->help, [spec] { return std::make_unique<TableStep>(*spec); });
}

}  // namespace veltrane::cli
