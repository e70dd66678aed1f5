#pragma once

// The range fields and "Full Range" button the alignment dialogs share.

#include "document/ParamDialog.h"

namespace veltrane {

struct AlignRangeFields {
    double from = 0.0;
    double to = 0.0;
    // Ends of the x axis, filled by the command that opens the dialog; "Full Range" copies
    // them into the range fields.
    double axisFirst = 0.0;
    double axisLast = 0.0;

    void fullRange() {
        from = axisFirst;
        to = axisLast;
    }

    void describeRange(FieldList& f) {
        f.number("from", from, "Range:", "Start of the x range (default: the first x value)")
            .filledByCommand();
        f.number("to", to, "to", "End of the x range (default: the last x value)")
            .filledByCommand();
    }
};

}  // namespace veltrane
