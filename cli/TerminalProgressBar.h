#pragma once

#include <iosfwd>
#include <string>

#include "data/Progress.h"
#include "data/SpectrumSet.h"

namespace veltrane::cli {

// A one-line progress bar for a terminal: caption, bar and percentage, redrawn in place only when
// the shown percentage or the caption changes, and wiped on clear. Draws nothing when disabled,
// so output redirected to a file or a pipe stays free of control characters.
class TerminalProgressBar final : public IProgressBar {
public:
    TerminalProgressBar(std::ostream& out, bool enabled) : out_(out), enabled_(enabled) {}

    // Whether the standard error stream is a terminal.
    static bool stderrIsTerminal();
    // While set, stderrIsTerminal() answers false: a batch run draws its own line per input
    // instead of the bars of several steps running at once.
    static void setBarsSuppressed(bool suppressed);

    void create(const std::string& caption, int range) override;
    void step() override;
    void setCaption(const std::string& text) override;
    void clear() override;

private:
    void draw();

    std::ostream& out_;
    bool enabled_;
    std::string caption_;
    long long range_ = 0;
    long long position_ = 0;
    int shownPercent_ = -1;
    std::size_t shownWidth_ = 0;
};

// Installs a bar on a spectrum set for the life of the scope and puts the previous one back.
class ProgressBarInstall {
public:
    ProgressBarInstall(SpectrumSet& set, IProgressBar& bar)
        : set_(set), previous_(&set.progress()) {
        set_.setProgressBar(&bar);
    }
    ~ProgressBarInstall() { set_.setProgressBar(previous_); }
    ProgressBarInstall(const ProgressBarInstall&) = delete;
    ProgressBarInstall& operator=(const ProgressBarInstall&) = delete;

private:
    SpectrumSet& set_;
    IProgressBar* previous_;
};

}  // namespace veltrane::cli
