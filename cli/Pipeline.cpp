/*
 * Keeps the list of steps and runs a command line against it. runPipeline plans all the words
 * first and reaches runPlannedSteps only when the whole plan parsed; the other outcomes return an
 * exit status directly.
 */
#include "Pipeline.h"

#include <ostream>
#include <stdexcept>

#include "Recipe.h"

namespace veltrane::cli {

void StepRegistry::add(std::string name, std::string help,
                       std::function<std::unique_ptr<Step>()> make, StepPath path,
                       bool recorded) {
    // A second step of one name would never run; the tests build the registry, so a clash
    // stops them rather than a user.
    if (find(name)) throw std::logic_error("step " + name + " is registered twice");
    steps_.push_back({std::move(name), std::move(help), std::move(make), path, recorded});
}

// Compares whole names one by one; nullptr tells add that a name is still free.
const StepInfo* StepRegistry::find(const std::string& name) const {
    for (const auto& s : steps_)
        if (s.name == name) return &s;
    return nullptr;
}

namespace {

void printUsage(std::ostream& out) {
    out << "Usage: veltrane-cli STEP [options] [STEP [options] ...]\n"
           "Runs the steps in the order given over one spectrum set.\n"
           "A value that is itself a step name must be written differently (e.g. ./info).\n"
           "--recipe FILE runs the steps of a recipe file (one step per line) at its place.\n"
           "--history-sidecar writes NAME.history.txt, how the data were made, beside each table.\n"
           "'veltrane-cli batch --help' runs a recipe over many inputs.\n"
           "Steps (use 'veltrane-cli STEP --help' for a step's options):\n";
    for (const auto& s : allSteps().steps()) {
        out << "  " << s.name;
        // Pads names to 22 columns so the help texts line up: "info" gets 18 spaces, a name of 22
        // or more characters none.
        for (std::size_t k = s.name.size(); k < 22; ++k) out << ' ';
        out << s.help << '\n';
    }
}

}  // namespace

int runPipeline(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                CliSession& session) {
    // The empty test comes first so that args[0] exists. No words at all count as a usage error,
    // printed to err, while asking for help succeeds and prints to out.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        printUsage(args.empty() ? err : out);
        return args.empty() ? kExitUsage : kExitOk;
    }
    std::vector<PlannedStep> pipeline;
    PlanContext context;
    // Only an unknown step name brings up the list of steps here.
    switch (planPipeline(args, context, pipeline, out, err)) {
        case PlanOutcome::Parsed:
            break;
        case PlanOutcome::HelpShown:
            return kExitOk;
        case PlanOutcome::UnknownStep:
            printUsage(err);
            return kExitUsage;
        case PlanOutcome::BadUsage:
            return kExitUsage;
    }
    // Set before the steps run, and only ever switched on: without the option, a setting the
    // session already has stays as it is.
    if (context.historySidecar) session.doc.settings.historySidecar = true;
    return runPlannedSteps(pipeline, session, err);
}

}  // namespace veltrane::cli
