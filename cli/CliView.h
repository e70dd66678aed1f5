#pragma once

// The view of a document on the command line: nothing is drawn; every panel "shows" the whole
// x axis, so range dialogs default to the full range of the data.

#include "data/SpectrumSet.h"
#include "document/IDocView.h"

namespace veltrane::cli {

class CliView final : public NullDocView {
public:
    explicit CliView(const SpectrumSet& set) : set_(set) {}

    // Panels are never drawn: no heights to fit them to.
    [[nodiscard]] bool keepsPanelRanges() const override { return false; }
    [[nodiscard]] XRange panelXRange(int) const override { return fullRange(); }
    [[nodiscard]] XRange panelFullXRange(int) const override { return fullRange(); }
    // The x values a step "clicked" or "dragged" for a mouse command.
    [[nodiscard]] XRange toolSelection() const override { return selection; }

    XRange selection{};

private:
    [[nodiscard]] XRange fullRange() const {
        if (set_.xAxis.empty()) return {};
        return {set_.xAxis.front(), set_.xAxis.back()};
    }
    const SpectrumSet& set_;
};

}  // namespace veltrane::cli
