#pragma once

#include "document/ParamDialog.h"

namespace veltrane {

// "Alignment method...": group "Alignment method" with the radio buttons "Peak matching",
// "PAFFT correlation", "RAFFT correlation" and "Combined (Correlation + Peak matching)", in
// this order.
class AlignMethodParams final : public ParamDialog {
public:
    static constexpr const char* kId = "alignChoiceDlg";
    enum Choice : int { kPeakMatching = 0, kPafft = 1, kRafft = 2, kCombined = 3 };

    int choice = kCombined;  // every opening starts at the combined method

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Alignment method..."; }

protected:
    void describe(FieldList& f) override {
        f.choice("method", choice, "Alignment method",
                 "Peak matching, PAFFT, RAFFT or combined (correlation + peak matching); "
                 "0-3 in this order are read too",
                 {"Peak matching", "PAFFT correlation", "RAFFT correlation",
                  "Combined (Correlation + Peak matching)"})
            .keys({"peaks", "pafft", "rafft", "combined"});
    }
};

}  // namespace veltrane
