/*
 * Draws progress on one terminal line by returning to its start and writing over the old text.
 * Output goes through draw(), which records the percentage and width it showed; step() compares
 * against the first to skip needless writes, and clear() blanks as many columns as the second.
 */
#include "TerminalProgressBar.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ostream>

namespace veltrane::cli {

namespace {
constexpr int kBarCells = 30;
std::atomic<bool> barsSuppressed{false};
}  // namespace

bool TerminalProgressBar::stderrIsTerminal() {
    return !barsSuppressed.load() && isatty(STDERR_FILENO) == 1;
}

void TerminalProgressBar::setBarsSuppressed(bool suppressed) { barsSuppressed.store(suppressed); }

void TerminalProgressBar::create(const std::string& caption, int range) {
    caption_ = caption;
    range_ = std::max(range, 0);
    position_ = 0;
    shownPercent_ = -1;
    draw();
}

void TerminalProgressBar::step() {
    ++position_;
    const int percent =
        range_ > 0 ? static_cast<int>(std::min(position_, range_) * 100 / range_) : 100;
    if (percent != shownPercent_) draw();
}

void TerminalProgressBar::setCaption(const std::string& text) {
    caption_ = text;
    draw();
}

void TerminalProgressBar::draw() {
    if (!enabled_) return;
    const int percent =
        range_ > 0 ? static_cast<int>(std::min(position_, range_) * 100 / range_) : 0;
    shownPercent_ = percent;
    // Rounds down, so the bar is full only at 100%: 50% fills 15 of 30 cells, 99% fills 29.
    const int filled = percent * kBarCells / 100;
    std::string line = caption_ + " [" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kBarCells - filled), ' ') + "] " +
                       std::to_string(percent) + "%";
    const std::size_t width = line.size();
    // Spaces wipe what a longer earlier caption left on the line.
    if (width < shownWidth_) line.append(shownWidth_ - width, ' ');
    // Stores the width before padding: after lines of 50 and then 44 characters, six spaces are
    // added and 44 is kept.
    shownWidth_ = width;
    out_ << '\r' << line << std::flush;
}

void TerminalProgressBar::clear() {
    if (enabled_ && shownWidth_ > 0)
        out_ << '\r' << std::string(shownWidth_, ' ') << '\r' << std::flush;
    shownWidth_ = 0;
    // No percentage equals -1, so the next step() draws again.
    shownPercent_ = -1;
}

}  // namespace veltrane::cli
