#pragma once

#include <string>

namespace veltrane {

// Thrown through an operation when the user asked to stop it (a progress bar's Cancel). The
// document's command boundary takes it as a silent end: the set is put back as it was before
// the command and no message is shown.
struct OperationCancelled {};

// The progress contract of every long operation: create with a caption and a range, one step
// per unit of work, an optional new caption, and clear when the operation ends on any path.
// The desktop shows it in the status bar, the command-line tool on the terminal, tests nowhere.
class IProgressBar {
public:
    virtual ~IProgressBar() = default;
    virtual void create(const std::string& caption, int range) = 0;
    virtual void step() = 0;
    virtual void setCaption(const std::string& text) = 0;
    virtual void clear() = 0;
};

class SilentProgressBar final : public IProgressBar {
public:
    void create(const std::string&, int) override {}
    void step() override {}
    void setCaption(const std::string&) override {}
    void clear() override {}
};

// Shows a bar for the life of the scope and clears it however the scope is left, so an
// operation that fails or throws part-way never leaves a bar behind.
class ProgressScope {
public:
    ProgressScope(IProgressBar& bar, const std::string& caption, int range) : bar_(bar) {
        bar_.create(caption, range);
    }
    ~ProgressScope() { bar_.clear(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

    void step() { bar_.step(); }
    void setCaption(const std::string& text) { bar_.setCaption(text); }

private:
    IProgressBar& bar_;
};

}  // namespace veltrane
