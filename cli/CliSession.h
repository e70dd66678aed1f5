#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "CliUserInterface.h"
#include "CliView.h"
#include "data/SpectrumSet.h"
#include "document/CVeltraneDoc.h"

namespace veltrane::cli {

// What the steps of one run share: a document with its command-line user side and view, and
// the output streams. `set` is the document's spectrum set, for steps that call operations
// directly.
struct CliSession {
    CliSession(std::ostream& outStream, std::ostream& errStream)
        : out(outStream), err(errStream), ui(outStream, errStream), doc(ui), view(doc.set) {
        doc.addView(view);
    }
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    std::ostream& out;
    std::ostream& err;
    CliUserInterface ui;
    CVeltraneDoc doc;
    SpectrumSet& set = doc.set;
    CliView view;
    // Set where this session runs one plan and ends (a process's command line, a batch input):
    // no Undo can then follow a plan without an undo step, so the whole-set steps keep no
    // second copy of the data for it.
    bool endsWithPlan = false;

    // Runs a document command through the same flow as the desktop menu. The step queues the
    // answers of its dialogs and questions on `ui` first. Throws StepFailed with the command's
    // message when it showed an error, a dialog refused its values, or it asked something no
    // option answered.
    void runCommand(int id);
    // Runs a flow of the document that no menu command starts (a panel's button) the same way.
    void runFlow(const std::function<void()>& flow);
};

}  // namespace veltrane::cli
