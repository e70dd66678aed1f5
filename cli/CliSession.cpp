#include <iostream>

#include "Pipeline.h"
#include "TerminalProgressBar.h"

namespace veltrane::cli {

void CliSession::runCommand(int id) {
    runFlow([&] { doc.onCommand(id); });
}

void CliSession::runFlow(const std::function<void()>& flow) {
    // Drawn only when the error stream is a terminal, so redirected output stays clean.
    TerminalProgressBar bar(err, &err == &std::cerr && TerminalProgressBar::stderrIsTerminal());
    ProgressBarInstall install(set, bar);
    flow();
    if (auto failure = ui.finishCommand()) throw StepFailed(*failure);
}

}  // namespace veltrane::cli
