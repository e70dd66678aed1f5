#pragma once

#include "document/ParamDialog.h"
#include "document/dialogs/AlignRangeFields.h"

namespace veltrane {

// "Alignment by PAFFT correlation" (resource 210): range from (1009) "to" (1010), "Min segment
// size (points):" (1008), "Max shift:" (1007), "Scale:" (1021) "(e.g. sqrt = 2, cube root = 3)",
// "Reference:" (1022) "(0 to use average)" and "Full Range" (1001). No range validation.
class alignfitDlg final : public ParamDialog, public AlignRangeFields {
public:
    static constexpr const char* kId = "alignfitDlg";

    int minSegmentSize = 0;  // the command proposes points / 20
    int maxShift = 20;
    float scale = 1.0f;
    int reference = 0;

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Alignment by PAFFT correlation"; }
};

}  // namespace veltrane
