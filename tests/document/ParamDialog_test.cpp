// The dialogs' descriptions of their fields: text access by name, refusals, validation that
// names the field, and the consistency of every dialog's description with its defaults.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "document/dialogs/DlgComb.h"
#include "document/dialogs/Dlgcompare.h"
#include "document/dialogs/alignChoiceDlg.h"
#include "document/dialogs/alignCombineDlg.h"
#include "document/dialogs/alignfitDlg.h"
#include "document/dialogs/areaDlg.h"
#include "document/dialogs/binDlg.h"
#include "document/dialogs/denoiseDlg.h"
#include "document/dialogs/dlgCorr.h"
#include "document/dialogs/dlgCrop.h"
#include "document/dialogs/evalDlg.h"
#include "document/dialogs/fftADlg.h"
#include "document/dialogs/modelDlg.h"
#include "document/dialogs/peakDlg.h"
#include "document/dialogs/peakMarDlg.h"
#include "document/dialogs/rescaleForm.h"
#include "document/dialogs/sampProp.h"
#include "document/dialogs/scaleDlg.h"
#include "document/dialogs/selectSpecDlg.h"
#include "document/dialogs/smoothDlg.h"
#include "document/dialogs/subDlg.h"
#include "document/dialogs/subtractDlg.h"

namespace veltrane {
namespace {

std::vector<std::unique_ptr<ParamDialog>> everyDialog() {
    std::vector<std::unique_ptr<ParamDialog>> all;
    all.push_back(std::make_unique<DlgComb>());
    all.push_back(std::make_unique<Dlgcompare>());
    all.push_back(std::make_unique<alignChoiceDlg>());
    all.push_back(std::make_unique<alignCombineDlg>());
    all.push_back(std::make_unique<alignfitDlg>());
    all.push_back(std::make_unique<areaDlg>());
    all.push_back(std::make_unique<binDlg>());
    all.push_back(std::make_unique<denoiseDlg>());
    all.push_back(std::make_unique<dlgCorr>());
    all.push_back(std::make_unique<dlgCrop>());
    all.push_back(std::make_unique<evalDlg>());
    all.push_back(std::make_unique<fftADlg>());
    all.push_back(std::make_unique<modelDlg>());
    all.push_back(std::make_unique<peakDlg>());
    all.push_back(std::make_unique<peakMarDlg>());
    all.push_back(std::make_unique<rescaleForm>());
    all.push_back(std::make_unique<sampProp>());
    all.push_back(std::make_unique<scaleDlg>());
    all.push_back(std::make_unique<selectSpecDlg>());
    all.push_back(std::make_unique<smoothDlg>());
    all.push_back(std::make_unique<subDlg>());
    all.push_back(std::make_unique<subtractDlg>());
    return all;
}

TEST(ParamDialogFields, EveryDialogDescribesUniqueFieldsWhoseDefaultsPassAndReadBack) {
    for (const auto& dlg : everyDialog()) {
        SCOPED_TRACE(dlg->id());
        std::set<std::string> names;
        for (const FieldInfo& info : dlg->fieldInfos()) {
            EXPECT_TRUE(names.insert(info.name).second) << "repeated " << info.name;
            EXPECT_FALSE(info.help.empty()) << info.name;
            // Writing a field's own text back must change nothing and be accepted.
            const auto text = dlg->fieldText(info.name);
            ASSERT_TRUE(text.has_value()) << info.name;
            EXPECT_EQ(dlg->setFieldText(info.name, *text), "") << info.name;
            EXPECT_EQ(dlg->fieldText(info.name), text) << info.name;
        }
        EXPECT_TRUE(dlg->problem().ok()) << dlg->problem().message;
    }
}

TEST(ParamDialogFields, SetFieldTextReadsOrRefusesAndKeepsTheOldValue) {
    struct Case {
        const char* field;
        const char* text;
        const char* refusal;  // empty: accepted
        const char* after;    // fieldText afterwards
    };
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
        peakDlg d;
        SCOPED_TRACE(std::string(c.field) + "=" + c.text);
        EXPECT_EQ(d.setFieldText(c.field, c.text), c.refusal);
        EXPECT_EQ(d.fieldText(c.field).value_or(""), c.after);
    }
}

TEST(ParamDialogFields, ChoicesFlagsAndTextsReadTheirOwnWays) {
    modelDlg model;
    EXPECT_EQ(model.setFieldText("type", "Log-normal"), "");
    EXPECT_EQ(model.modelType, 3);
    EXPECT_EQ(model.setFieldText("type", "5"), "Enter an integer between 0 and 4.");
    EXPECT_EQ(model.modelType, 3);

    sampProp props;
    EXPECT_EQ(props.setFieldText("smooth", "yes"), "");
    EXPECT_TRUE(props.smooth);
    EXPECT_EQ(props.fieldText("smooth"), "1");
    EXPECT_EQ(props.setFieldText("smooth", "maybe"), "Enter 1 or 0.");
    EXPECT_EQ(props.setFieldText("name", " spaced name "), "");
    EXPECT_EQ(props.name, " spaced name ");

    alignfitDlg align;  // float member: the text reads back as typed
    EXPECT_EQ(align.setFieldText("scale", "0.1"), "");
    EXPECT_EQ(align.fieldText("scale"), "0.1");
}

TEST(ParamDialogFields, ProblemNamesTheFirstFieldOutOfItsRange) {
    peakDlg d;
    d.heightRatio = 0.5;
    d.cutoff = -1.0;
    EXPECT_EQ(d.problem().field, "cutoff");
    EXPECT_EQ(d.validate(), "Enter a number between 0 and 100.");
    d.cutoff = 1.0;
    EXPECT_EQ(d.problem().field, "ratio");

    sampProp props;  // checked whether smoothing is ticked or not
    props.smoothWidth = 51;
    EXPECT_EQ(props.problem().field, "smooth-width");
    EXPECT_EQ(props.problem().message, "Enter an integer between 3 and 50.");

    rescaleForm rescale;  // a rule across fields: no single field named
    rescale.answers.choice = kRescaleGrid;
    rescale.answers.from = 5.2;  // no whole number below the upper end
    rescale.answers.to = 4.5;
    EXPECT_EQ(rescale.problem().field, "");
    EXPECT_EQ(rescale.problem().message, rescale.answers.validate());
    EXPECT_FALSE(rescale.problem().ok());
}

}  // namespace
}  // namespace veltrane
