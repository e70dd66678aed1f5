#pragma once

// Steps that run a document command through the document's step table
// (document/StepTable.h): the command's dialog is answered from options named after its
// fields, its picker from the step's path, its questions from the step's own options.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DialogOptions.h"
#include "Pipeline.h"

namespace veltrane::cli {

class TableStep final : public Step {
public:
    explicit TableStep(const StepSpec& spec) : spec_(spec), options_(spec) {}
    // Declares the options for the step's --help only: its words are read by readWords.
    void define(StepOptions& app) override;
    std::optional<std::string> readWords(const std::vector<std::string>& args,
                                         const ValueFilter& filter) override;
    void run(CliSession& session) override;

private:
    const StepSpec& spec_;
    DialogOptions options_;
    StepValues values_;
    std::string path_;
    std::deque<bool> flags_;
    std::deque<std::string> choices_;
};

template <typename T>
std::function<std::unique_ptr<Step>()> stepOf() {
    return [] { return std::make_unique<T>(); };
}

}  // namespace veltrane::cli
