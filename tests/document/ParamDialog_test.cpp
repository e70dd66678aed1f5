// The dialogs' descriptions of their fields: text access by name, refusals, validation that
// names the field, and the consistency of every dialog's description with its defaults.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "document/dialogs/AlignMethodParams.h"
#include "document/dialogs/AxisReconcileParams.h"
#include "document/dialogs/BaselineWindowParams.h"
#include "document/dialogs/BinParams.h"
#include "document/dialogs/CombineParams.h"
#include "document/dialogs/CombinedAlignParams.h"
#include "document/dialogs/CompareParams.h"
#include "document/dialogs/CorrelographParams.h"
#include "document/dialogs/DenoiseParams.h"
#include "document/dialogs/EvaluateParams.h"
#include "document/dialogs/PafftParams.h"
#include "document/dialogs/PeakAreaParams.h"
#include "document/dialogs/PeakMatchParams.h"
#include "document/dialogs/PeakModelParams.h"
#include "document/dialogs/PeakPickParams.h"
#include "document/dialogs/RafftParams.h"
#include "document/dialogs/RemoveSpectraParams.h"
#include "document/dialogs/SamplePropertiesParams.h"
#include "document/dialogs/ScaleParams.h"
#include "document/dialogs/SmoothParams.h"
#include "document/dialogs/SubtractSpectraParams.h"
#include "document/dialogs/XRangeParams.h"

namespace veltrane {
namespace {

// The list is kept by hand: a dialog is covered by the consistency test below only once it is
// added here. Base class pointers let one loop treat them all through field names and texts.
std::vector<std::unique_ptr<ParamDialog>> everyDialog() {
    std::vector<std::unique_ptr<ParamDialog>> all;
    all.push_back(std::make_unique<CombineParams>());
    all.push_back(std::make_unique<CompareParams>());
    all.push_back(std::make_unique<AlignMethodParams>());
    all.push_back(std::make_unique<CombinedAlignParams>());
    all.push_back(std::make_unique<PafftParams>());
    all.push_back(std::make_unique<PeakAreaParams>());
    all.push_back(std::make_unique<BinParams>());
    all.push_back(std::make_unique<DenoiseParams>());
    all.push_back(std::make_unique<CorrelographParams>());
    all.push_back(std::make_unique<XRangeParams>());
    all.push_back(std::make_unique<EvaluateParams>());
    all.push_back(std::make_unique<RafftParams>());
    all.push_back(std::make_unique<PeakModelParams>());
    all.push_back(std::make_unique<PeakPickParams>());
    all.push_back(std::make_unique<PeakMatchParams>());
    all.push_back(std::make_unique<AxisReconcileParams>());
    all.push_back(std::make_unique<SamplePropertiesParams>());
    all.push_back(std::make_unique<ScaleParams>());
    all.push_back(std::make_unique<RemoveSpectraParams>());
    all.push_back(std::make_unique<SmoothParams>());
    all.push_back(std::make_unique<BaselineWindowParams>());
    all.push_back(std::make_unique<SubtractSpectraParams>());
    return all;
}

TEST(ParamDialogFields, EveryDialogDescribesUniqueFieldsWhoseDefaultsPassAndReadBack) {
    for (const auto& dlg : everyDialog()) {
        SCOPED_TRACE(dlg->id());
        std::set<std::string> names;
        for (const FieldInfo& info : dlg->fieldInfos()) {
            // Fields are addressed by name, so two with the same name in one dialog could not be
            // told apart. The set is new for each dialog, and different dialogs may reuse a name.
            EXPECT_TRUE(names.insert(info.name).second) << "repeated " << info.name;
            EXPECT_FALSE(info.help.empty()) << info.name;
            // Writing a field's own text back must change nothing and be accepted.
            const auto text = dlg->fieldText(info.name);
            // An ASSERT, because the text is dereferenced on the next line.
            ASSERT_TRUE(text.has_value()) << info.name;
            // An empty string is how setFieldText reports acceptance; anything else is the refusal
            // to show.
            EXPECT_EQ(dlg->setFieldText(info.name, *text), "") << info.name;
            EXPECT_EQ(dlg->fieldText(info.name), text) << info.name;
        }
        // Runs after every field has been written back, so it covers the defaults as they come out
        // of their own texts.
        EXPECT_TRUE(dlg->problem().ok()) << dlg->problem().message;
    }
}

// Refusals come in two kinds. Text that cannot be read as the field's type gets the plain number
// or integer message, while a readable value outside the range gets a message stating the limits.
// So 3000000000, too large for an int, counts as unreadable, but -1 is read and then refused for
// its range.
TEST(ParamDialogFields, SetFieldTextReadsOrRefusesAndKeepsTheOldValue) {
    struct Case {
        const char* field;
        const char* text;
        const char* refusal;  // empty: accepted
        const char* after;    // fieldText afterwards
    };
    // Accepted text is read back in normal form: the spaces around 2.5 and the plus sign of +3 are
    // gone. The values 0.5, 21 and 1.5 after a refusal are the dialog's defaults.
    const Case cases[] = {
        {"cutoff", " 2.5 ", "", "2.5"},
        {"cutoff", "+3", "", "3"},
        {"cutoff", "3x", kEnterNumberMessage, "0.5"},
        {"cutoff", "inf", kEnterNumberMessage, "0.5"},
        {"cutoff", "100.5", "Enter a number between 0 and 100.", "0.5"},
        {"window", "2.5", kEnterIntegerMessage, "21"},
        {"window", "3000000000", kEnterIntegerMessage, "21"},
        {"window", "-1", "Enter an integer between 0 and 2147483647.", "21"},
        {"window", "40", "", "40"},
        {"ratio", "0.99", "Enter a number between 1 and 100.", "1.5"},
        {"nothing", "1", "No field \"nothing\" in Peak picking...", ""},
    };
    for (const Case& c : cases) {
        // Each row gets a fresh dialog, so a value accepted in one row cannot pass for the default
        // in the next.
        PeakPickParams d;
        SCOPED_TRACE(std::string(c.field) + "=" + c.text);
        EXPECT_EQ(d.setFieldText(c.field, c.text), c.refusal);
        // An unknown field has no text at all, which value_or turns into the empty string used in
        // the last row.
        EXPECT_EQ(d.fieldText(c.field).value_or(""), c.after);
    }
}

TEST(ParamDialogFields, ChoicesFlagsAndTextsReadTheirOwnWays) {
    PeakModelParams model;
    // A choice can be set by its label, and the member then holds the index, here 3. A number
    // outside 0 to 4 is refused and leaves that index alone.
    EXPECT_EQ(model.setFieldText("type", "Log-normal"), "");
    EXPECT_EQ(model.modelType, 3);
    EXPECT_EQ(model.setFieldText("type", "5"), "Enter an integer between 0 and 4.");
    EXPECT_EQ(model.modelType, 3);

    SamplePropertiesParams props;
    EXPECT_EQ(props.setFieldText("smooth", "yes"), "");
    EXPECT_TRUE(props.smooth);
    // A flag reads back as 1 or 0 whatever word set it.
    EXPECT_EQ(props.fieldText("smooth"), "1");
    EXPECT_EQ(props.setFieldText("smooth", "maybe"), "Enter 1 or 0.");
    // Text fields keep their outer spaces, unlike number fields, which drop them.
    EXPECT_EQ(props.setFieldText("name", " spaced name "), "");
    EXPECT_EQ(props.name, " spaced name ");

    PafftParams align;  // float member: the text reads back as typed
    EXPECT_EQ(align.setFieldText("scale", "0.1"), "");
    // The text has to be made at float precision: 0.1f widened to double would print as
    // 0.10000000149 when given enough digits.
    EXPECT_EQ(align.fieldText("scale"), "0.1");
}

// Both fields are bad, and cutoff is reported first although ratio was spoiled first: the order is
// that of the dialog's fields, not of the assignments. Once cutoff is mended, ratio comes up.
TEST(ParamDialogFields, ProblemNamesTheFirstFieldOutOfItsRange) {
    PeakPickParams d;
    // Members are assigned directly because setFieldText would refuse these values. That is why
    // problem() has to check the ranges again.
    d.heightRatio = 0.5;
    d.cutoff = -1.0;
    EXPECT_EQ(d.problem().field, "cutoff");
    EXPECT_EQ(d.validate(), "Enter a number between 0 and 100.");
    d.cutoff = 1.0;
    EXPECT_EQ(d.problem().field, "ratio");

    SamplePropertiesParams props;  // checked whether smoothing is ticked or not
    // One above the upper limit of 50.
    props.smoothWidth = 51;
    EXPECT_EQ(props.problem().field, "smooth-width");
    EXPECT_EQ(props.problem().message, "Enter an integer between 3 and 50.");

    AxisReconcileParams rescale;  // a rule across fields: no single field named
    rescale.answers.choice = kRescaleGrid;
    rescale.answers.from = 5.2;  // no whole number below the upper end
    rescale.answers.to = 4.5;
    EXPECT_EQ(rescale.problem().field, "");
    // The rule and its wording belong to the answers object, and the dialog passes its message on
    // unchanged.
    EXPECT_EQ(rescale.problem().message, rescale.answers.validate());
    EXPECT_FALSE(rescale.problem().ok());
}

}  // namespace
}  // namespace veltrane
