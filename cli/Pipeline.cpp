#include "Pipeline.h"

#include <ostream>

namespace veltrane::cli {

void StepRegistry::add(std::string name, std::string help, std::function<std::unique_ptr<Step>()> make) {
    steps_.push_back({std::move(name), std::move(help), std::move(make)});
}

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
           "Steps (use 'veltrane-cli STEP --help' for a step's options):\n";
    for (const auto& s : allSteps().steps()) {
        out << "  " << s.name;
        for (std::size_t k = s.name.size(); k < 22; ++k) out << ' ';
        out << s.help << '\n';
    }
}

struct ParsedStep {
    const StepInfo* info = nullptr;
    std::unique_ptr<Step> step;
};

}  // namespace

int runPipeline(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                CliSession& session) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        printUsage(args.empty() ? err : out);
        return args.empty() ? kExitUsage : kExitOk;
    }
    // Split the command line at step names, then let each step parse its own segment, so a
    // usage error is reported before anything runs.
    std::vector<ParsedStep> pipeline;
    std::size_t i = 0;
    while (i < args.size()) {
        const StepInfo* info = allSteps().find(args[i]);
        if (!info) {
            err << "Unknown step: " << args[i] << "\n";
            printUsage(err);
            return kExitUsage;
        }
        std::size_t j = i + 1;
        while (j < args.size() && !allSteps().find(args[j])) ++j;
        ParsedStep parsed;
        parsed.info = info;
        parsed.step = info->make();
        const std::vector<std::string> segment(args.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                               args.begin() + static_cast<std::ptrdiff_t>(j));
        switch (parseStepArguments(*info, *parsed.step, segment, out, err)) {
            case ParseOutcome::Parsed:
                break;
            case ParseOutcome::HelpShown:
                return kExitOk;
            case ParseOutcome::BadUsage:
                return kExitUsage;
        }
        pipeline.push_back(std::move(parsed));
        i = j;
    }
    for (auto& p : pipeline) {
        try {
            p.step->run(session);
        } catch (const StepFailed& e) {
            err << p.info->name << ": " << e.what() << "\n";
            return kExitStepFailed;
        }
    }
    return kExitOk;
}

}  // namespace veltrane::cli
