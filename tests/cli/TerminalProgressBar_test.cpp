/*
 * Checks the text a progress bar sends to its stream, once with drawing switched on and once with
 * it off. Both tests call create, step, setCaption and clear in that order and then inspect what
 * the string stream collected.
 */
#include "TerminalProgressBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace veltrane::cli {
namespace {

TEST(TerminalProgressBar, RedrawsOnlyWhenThePercentageChangesAndWipesItself) {
    std::ostringstream out;
    TerminalProgressBar bar(out, true);
    bar.create("Loading from file", 1000);
    for (int k = 0; k < 1000; ++k) bar.step();
    const std::string drawn = out.str();
    // One drawing at creation and one per percent, not one per step.
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), '\r'), 101);
    EXPECT_NE(drawn.find("Loading from file ["), std::string::npos);
    EXPECT_NE(drawn.find("] 100%"), std::string::npos);
    bar.setCaption("Loading from a");
    bar.clear();
    const std::string all = out.str();
    // The last character is itself a carriage return, so the search starts one before it; what
    // lies between the two returns must be blanks alone.
    const std::size_t lastLine = all.rfind('\r', all.size() - 2);
    EXPECT_EQ(all.back(), '\r');
    EXPECT_EQ(all.substr(lastLine + 1, all.size() - lastLine - 2).find_first_not_of(' '),
              std::string::npos);
}

TEST(TerminalProgressBar, DrawsNothingWhenNotOnATerminal) {
    std::ostringstream out;
    TerminalProgressBar bar(out, false);
    bar.create("Loading from folder", 3);
    bar.step();
    bar.setCaption("Loading from x");
    bar.clear();
    EXPECT_TRUE(out.str().empty());
}

}  // namespace
}  // namespace veltrane::cli
