#pragma once

#include <string>

#include "document/ParamDialog.h"

namespace veltrane {

// "Sample properties" of one spectrum (or of the average, position 0 and smooth width 0). The
// smooth width must lie in 3..50 whenever OK is pressed, ticked or not.
class sampProp final : public ParamDialog {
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
    int lineType = 0;              // "Line Type:" (0= smooth, 1 = dot)

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Sample properties"; }
    [[nodiscard]] std::string validate() const override { return checkRange(smoothWidth, 3, 50); }
};

}  // namespace veltrane
