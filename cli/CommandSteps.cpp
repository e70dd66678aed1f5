/*
 * Turns entries of the document's step table into pipeline steps. readWords fills values_ and run
 * later plays them on the session's document, so the words must be read first.
 */
#include "CommandSteps.h"

#include "CliUserInterface.h"
#include "StepGroups.h"

namespace veltrane::cli {

void TableStep::define(StepOptions& app) {
    if (!spec_.path.empty()) app.add_option(spec_.path, path_, spec_.pathHelp)->required();
    options_.define(app);
    for (const StepExtraOption& extra : spec_.extras) {
        if (extra.flag) {
            // The parser is bound to each element, and a deque leaves earlier elements in place as
            // it grows.
            app.add_flag(extra.name, flags_.emplace_back(false), extra.help);
        } else {
            app.add_option(extra.name, choices_.emplace_back(extra.defaultValue), extra.help)
                ->oneOf(extra.choices)
                ->capture_default_str();
        }
    }
    if (!spec_.footer.empty()) app.footer(spec_.footer);
}

std::optional<std::string> TableStep::readWords(const std::vector<std::string>& args,
                                                const ValueFilter& filter) {
    // A second reading must keep nothing of the first.
    values_ = StepValues();
    return parseStepWords(spec_, args, values_, filter);
}

void TableStep::run(CliSession& session) {
    session.runFlow([&] { runStep(session.doc, spec_, values_, session.ui); });
}

void addTableSteps(StepRegistry& registry) {
    // Each factory captures its entry by reference, so the entries must outlive the registry.
    for (const StepSpec& spec : stepTable())
        registry.add(spec.name, spec.help,
                     [&spec] { return std::make_unique<TableStep>(spec); });
}

}  // namespace veltrane::cli
