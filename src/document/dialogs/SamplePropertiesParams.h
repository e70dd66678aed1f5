#pragma once

#include <string>

#include "document/ParamDialog.h"

namespace veltrane {

// How a spectrum is drawn in the overlapping graph. The first two are the values projects and
// recipes have always used; the dashed ones came later and keep their numbers after them.
enum LineType : int {
    kLineSolid = 0,
    kLineDots = 1,  // a mark at every point
    kLineDashes = 2,
    kLineDashDot = 3,
    kLineDashDotDot = 4,
};

// "Sample properties" of one spectrum (or of the average, position 0 and smooth width 0). The
// smooth width must lie in 3..50 whenever OK is pressed, ticked or not.
class SamplePropertiesParams final : public ParamDialog {
public:
    static constexpr const char* kId = "sampProp";

    int position = 0;         // "Position: " (1-based; enter another to move)
    std::string name;         // "Name: "
    int classLabel = 0;       // "Class: "
    std::string description;  // "Description: "
    int smoothWidth = 8;      // "Smooth filter width: "
    bool smooth = false;      // ticked by typing a width
    int baselineWindow = 20;  // beside "Subtract baseline: "
    bool subtractBaseline = false;
    bool copyToClipboard = false;  // "Copy spectrum to Clipboard: "
    int lineType = kLineSolid;     // "Line type: "

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Sample properties"; }

protected:
    void describe(FieldList& f) override {
        f.integer("position", position, "Position: ", "New spectrum number: moves the spectrum")
            .hint("(To move, enter new position)");
        f.text("name", name, "Name: ", "New name (an empty name keeps the old one)");
        f.integer("class", classLabel, "Class: ", "Sample class number");
        f.text("description", description, "Description: ", "Free text").multiLine();
        // Checked whenever OK is pressed, ticked or not.
        f.integer("smooth-width", smoothWidth,
                  "Smooth filter width: ", "Savitzky-Golay filter width for --smooth, 3-50")
            .range(3, 50);
        f.flag("smooth", smooth, "", "Smooth this spectrum");
        f.flag("subtract-baseline", subtractBaseline,
               "Subtract baseline: ", "Subtract this spectrum's baseline");
        f.integer("baseline-window", baselineWindow, "",
                  "Baseline window for --subtract-baseline, per cent of the spectrum range");
        f.flag("copy", copyToClipboard, "Copy spectrum to Clipboard: ",
               "Write the spectrum as text (to the output on the command line)");
        f.choice("line-type", lineType,
                 "Line type: ", "How the spectrum is drawn in the overlapping graph",
                 {"Solid", "Dots", "Dashes", "Dash-dot", "Dash-dot-dot"})
            .keys({"solid", "dots", "dash", "dash-dot", "dash-dot-dot"});
    }
};

}  // namespace veltrane
