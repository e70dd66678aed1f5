#pragma once

#include "document/ParamDialog.h"

namespace veltrane {

// "Save as Recipe...": whether the recipe keeps the steps that read the data and those that
// write files, besides the processing. Left out by default, so the recipe runs on any input.
class RecipeChoiceParams final : public ParamDialog {
public:
    static constexpr const char* kId = "RecipeChoiceDlg";

    bool imports = false;
    bool exports = false;

    [[nodiscard]] const char* id() const override { return kId; }
    [[nodiscard]] const char* title() const override { return "Save as Recipe..."; }

protected:
    void describe(FieldList& f) override {
        f.flag("imports", imports, "Include import steps",
               "Keep the steps that read data (import-file, import-folder, open, import-average)");
        f.flag("exports", exports, "Include export steps",
               "Keep the steps that write tables and files");
    }
};

}  // namespace veltrane
