#pragma once

// The view of a document on the command line: nothing is drawn; every panel "shows" the whole
// x axis, so range dialogs default to the full range of the data.

#include "data/SpectrumSet.h"
#include "document/IDocView.h"

namespace veltrane::cli {

class CliView final : public IDocView {
public:
    explicit CliView(const SpectrumSet& set) : set_(set) {}

    ViewFlags& flags() override { return flags_; }
    void resetZoomHistory() override {}
    void redrawPanels(bool, bool) override {}
    void drawCombinedGraph(bool) override {}
    void labelPeaks() override {}
    void plotPeakBars() override {}
    void layoutPanels(int) override {}
    [[nodiscard]] int windowWidth() const override { return 0; }
    void restorePanels() override {}
    void drawBaselines() override {}
    void removeBaselines() override {}
    bool drawAllModels() override { return false; }
    void removeAllModelCurves() override {}
    void removePanelState(int) override {}
    void createAveragePanel() override {}
    void hideWindow() override {}
    void update() override {}
    void drawPanel(int, bool, bool, bool) override {}
    void setPanelRange(int, double, double, double, double) override {}
    void clearZoomHistory(int) override {}
    void labelPanelPeaks(int) override {}
    void plotPanelPeakBars(int) override {}
    bool drawPanelModels(int) override { return false; }
    void setLineStyle(int, int) override {}
    [[nodiscard]] XRange panelXRange(int) const override { return fullRange(); }
    [[nodiscard]] XRange panelFullXRange(int) const override { return fullRange(); }
    void undoZoom(int) override {}
    void undoAllZoom(int, bool) override {}
    void autoRange(int) override {}
    void setTracking(int, bool) override {}
    [[nodiscard]] bool combinedGraphCreated() const override { return false; }
    void printCombinedGraph() override {}
    void copyCombinedGraph() override {}

private:
    [[nodiscard]] XRange fullRange() const {
        if (set_.xAxis.empty()) return {};
        return {set_.xAxis.front(), set_.xAxis.back()};
    }
    const SpectrumSet& set_;
    ViewFlags flags_;
};

}  // namespace veltrane::cli
