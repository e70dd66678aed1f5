#pragma once

// A progress bar that records what an operation showed: each bar with its caption, range and
// steps, the captions in order (set captions included), every call but the steps in order, and
// how many bars are still open.

#include <string>
#include <vector>

#include "data/Progress.h"

namespace veltrane::testing {

class RecordingProgressBar final : public IProgressBar {
public:
    struct Bar {
        std::string caption;
        int range = 0;
        int steps = 0;
    };

    void create(const std::string& caption, int r) override {
        bars.push_back({caption, r, 0});
        captions.push_back(caption);
        ranges.push_back(r);
        log.push_back(caption + "/" + std::to_string(r));
        events.push_back("create " + caption + " " + std::to_string(r));
        range = r;
        ++open;
    }
    void step() override {
        ++steps;
        if (!bars.empty()) ++bars.back().steps;
    }
    void setCaption(const std::string& text) override {
        captions.push_back(text);
        events.push_back("caption " + text);
    }
    void clear() override {
        --open;
        log.push_back("clear");
        events.push_back("clear");
    }

    std::vector<Bar> bars;
    std::vector<std::string> captions;  // of every bar, and every caption set on one
    std::vector<int> ranges;
    std::vector<std::string> log;  // "caption/range" for each bar, "clear" for each clearing
    std::vector<std::string> events;  // "create caption range", "caption text", "clear"
    int range = 0;                 // of the last bar
    int steps = 0;                 // over all bars
    int open = 0;                  // bars shown and not cleared
};

}  // namespace veltrane::testing
