#pragma once

#include "document/ParamDialog.h"
#include "document/dialogs/AlignRangeFields.h"

namespace veltrane {

// "RAFFT correlation..." (resource 220): range from (1009) "to" (1010), "Scale:" (1008),
// "Max shift: " (1007), "Look-a-head:" (1021), "Reference:" (1022) with the hints
// "(e.g. sqrt = 2, cube root = 3)" and "(0 to use average)", and "Full Range" (1001).
class fftADlg final : public ParamDialog, public AlignRangeFields {
public:
    static constexpr const char* kId = "fftADlg";

    float scale = 1.0f;
    int maxShift = 20;
    int lookAhead = 1;
    int reference = 0;

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "RAFFT correlation..."; }
};

}  // namespace veltrane
