/*
 * Checks that the forms built for the parameter dialogs show the fields, refuse bad input and
 * write values back on OK. A form takes its values from a ParamDialog when createParamForm builds
 * it, keeps them in widgets found by object name, and returns them to the same object through
 * commit() or the OK button. Two tests sweep over many dialogs, one from the table in allDialogs
 * and one from the command registry, changing the fields behind the form and expecting the
 * defaults back. Most others use ShownForm, which shows a form, records its messages and clicks OK
 * as a person would.
 */
#include "ui/forms/ParamForm.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "QtApplication.h"
#include "document/dialogs/AlignMethodParams.h"
#include "document/dialogs/AxisReconcileParams.h"
#include "document/dialogs/BaselineWindowParams.h"
#include "document/dialogs/BinParams.h"
#include "document/dialogs/CombineParams.h"
#include "document/dialogs/CombinedAlignParams.h"
#include "document/dialogs/CompareParams.h"
#include "document/dialogs/ComparisonResults.h"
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
#include "document/CommandRegistry.h"
#include "ui/forms/DialogForms.h"

namespace veltrane {
namespace {

// One dialog class: how to make it, how to change every field the form shows, and its fields
// for comparison.
struct DialogCase {
    // Becomes part of the test's name, so it must be unique in the list and hold only letters,
    // digits and underscores, as GoogleTest demands.
    std::string name;
    // Returns a new dialog with its defaults on each call; the test uses one to change and another
    // to compare with.
    std::function<std::unique_ptr<ParamDialog>()> make;
    // Pick values that differ from the defaults: a field set to its own default would pass even if
    // OK never wrote it.
    std::function<void(ParamDialog&)> scramble;
    std::function<bool(const ParamDialog&, const ParamDialog&)> same;
};

// D has to be named by the caller, while the two lambda types are deduced. The result hides all
// three behind ParamDialog, so that one list can hold every dialog class.
template <class D, class Scramble, class Fields>
DialogCase dialogCase(Scramble scramble, Fields fields) {
    // The casts are unchecked. They hold because make, scramble and same come from the same D, so
    // never pass a dialog made by one case to another.
    return {D::kId, [] { return std::make_unique<D>(); },
            [scramble](ParamDialog& d) { scramble(static_cast<D&>(d)); },
            [fields](const ParamDialog& a, const ParamDialog& b) {
                // The tuples from std::tie hold references into both dialogs, and == compares the
                // values behind them.
                return fields(static_cast<const D&>(a)) == fields(static_cast<const D&>(b));
            }};
}

template <class D>
void scrambleRange(D& d) {
    // Works for any dialog with from and to, so the alignment and matching cases below can share
    // it.
    d.from = 11.5;
    d.to = 12.5;
}

// A new field of a listed dialog belongs in both lambdas: one left out of the second is never
// compared, and one left out of the first is never changed.
std::vector<DialogCase> allDialogs() {
    return {
        dialogCase<SmoothParams>([](SmoothParams& d) { d.width = 77; },
                                 [](const SmoothParams& d) { return std::tie(d.width); }),
        dialogCase<ScaleParams>([](ScaleParams& d) { d.factor = 3; },
                                [](const ScaleParams& d) { return std::tie(d.factor); }),
        dialogCase<DenoiseParams>([](DenoiseParams& d) { d.threshold = 0.9; },
                                  [](const DenoiseParams& d) { return std::tie(d.threshold); }),
        dialogCase<BaselineWindowParams>(
            [](BaselineWindowParams& d) { d.window = 3; },
            [](const BaselineWindowParams& d) { return std::tie(d.window); }),
        dialogCase<SubtractSpectraParams>(
            [](SubtractSpectraParams& d) { d.first = d.second = 9; },
            [](const SubtractSpectraParams& d) { return std::tie(d.first, d.second); }),
        dialogCase<XRangeParams>([](XRangeParams& d) { d.lower = d.upper = 4; },
                                 [](const XRangeParams& d) { return std::tie(d.lower, d.upper); }),
        dialogCase<CombineParams>([](CombineParams& d) { d.list = "1-3"; },
                                  [](const CombineParams& d) { return std::tie(d.list); }),
        dialogCase<RemoveSpectraParams>(
            [](RemoveSpectraParams& d) { d.list = "2"; },
            [](const RemoveSpectraParams& d) { return std::tie(d.list); }),
        dialogCase<BinParams>([](BinParams& d) { d.width = 1; },
                              [](const BinParams& d) { return std::tie(d.width); }),
        dialogCase<PeakAreaParams>([](PeakAreaParams& d) { d.percent = 1; },
                                   [](const PeakAreaParams& d) { return std::tie(d.percent); }),
        dialogCase<PeakModelParams>([](PeakModelParams& d) { d.modelType = 4; },
                                    [](const PeakModelParams& d) { return std::tie(d.modelType); }),
        dialogCase<PeakPickParams>(
            [](PeakPickParams& d) {
                d.cutoff = 9;
                d.window = 9;
                d.heightRatio = 9;
            },
            [](const PeakPickParams& d) { return std::tie(d.cutoff, d.window, d.heightRatio); }),
        dialogCase<PeakMatchParams>(
            [](PeakMatchParams& d) {
                scrambleRange(d);
                d.maxShift = 1;
            },
            [](const PeakMatchParams& d) { return std::tie(d.from, d.to, d.maxShift); }),
        dialogCase<PafftParams>(
            [](PafftParams& d) {
                scrambleRange(d);
                d.minSegmentSize = d.maxShift = d.reference = 7;
                d.scale = 7;
            },
            [](const PafftParams& d) {
                return std::tie(d.from, d.to, d.minSegmentSize, d.maxShift, d.scale, d.reference);
            }),
        dialogCase<RafftParams>(
            [](RafftParams& d) {
                scrambleRange(d);
                d.maxShift = d.lookAhead = d.reference = 7;
                d.scale = 7;
            },
            [](const RafftParams& d) {
                return std::tie(d.from, d.to, d.scale, d.maxShift, d.lookAhead, d.reference);
            }),
        dialogCase<CombinedAlignParams>(
            [](CombinedAlignParams& d) {
                scrambleRange(d);
                d.maxShift = d.lookAhead = d.reference = 7;
                d.scale = 7;
            },
            [](const CombinedAlignParams& d) {
                return std::tie(d.from, d.to, d.scale, d.maxShift, d.lookAhead, d.reference);
            }),
        dialogCase<AlignMethodParams>(
            [](AlignMethodParams& d) { d.choice = 0; },
            [](const AlignMethodParams& d) { return std::tie(d.choice); }),
        dialogCase<CompareParams>(
            [](CompareParams& d) {
                d.first = d.second = d.options.window = 3;
                d.options.euclidean = d.options.similarity = d.options.correlation = false;
                d.options.contrastAngle = d.options.windowedAngle = false;
            },
            [](const CompareParams& d) {
                // This must stay a reference. With a local copy the returned tuple would refer to
                // options that are gone once the lambda ends.
                const CompareOptions& o = d.options;
                return std::tie(d.first, d.second, o.window, o.euclidean, o.similarity,
                                o.correlation, o.contrastAngle, o.windowedAngle);
            }),
        dialogCase<CorrelographParams>(
            [](CorrelographParams& d) { d.window = 1; },
            [](const CorrelographParams& d) { return std::tie(d.window); }),
        dialogCase<EvaluateParams>(
            [](EvaluateParams& d) {
                d.lower = d.upper = 5;
                d.segments = 5;
            },
            [](const EvaluateParams& d) { return std::tie(d.lower, d.upper, d.segments); }),
        // The results list writes nothing back; it only has to close with its one button.
        dialogCase<ComparisonResults>([](ComparisonResults&) {},
                                      [](const ComparisonResults& d) { return d.rows; }),
        dialogCase<SamplePropertiesParams>(
            [](SamplePropertiesParams& d) {
                d.position = d.classLabel = d.lineType = 1;
                d.name = d.description = "x";
                d.smoothWidth = d.baselineWindow = 30;
                d.smooth = d.subtractBaseline = d.copyToClipboard = true;
            },
            [](const SamplePropertiesParams& d) {
                return std::tie(d.position, d.name, d.classLabel, d.description, d.smoothWidth,
                                d.smooth, d.baselineWindow, d.subtractBaseline, d.copyToClipboard,
                                d.lineType);
            }),
        dialogCase<AxisReconcileParams>(
            [](AxisReconcileParams& d) {
                // The grid step is disabled in a new form but is compared all the same, so OK has
                // to write it back even while it cannot be edited.
                d.answers.choice = kRescaleMerge;
                d.answers.from = d.answers.to = d.answers.step = 3;
            },
            [](const AxisReconcileParams& d) {
                const AxisReconcileChoice& a = d.answers;
                return std::tie(a.choice, a.from, a.to, a.step);
            }),
    };
}

class EveryDialog : public ::testing::TestWithParam<DialogCase> {
protected:
    // Widgets need an application object. The list of cases is built earlier, when the suite is
    // set up, which works because it only stores functions and makes no form.
    void SetUp() override { test::qtApplication(); }
};

TEST_P(EveryDialog, UntouchedOkWritesBackExactlyTheDefaults) {
    const DialogCase& c = GetParam();
    const std::unique_ptr<ParamDialog> shown = c.make();
    const std::unique_ptr<ParamForm> form = createParamForm(*shown);
    // Stops here for a dialog class that gets no form, since everything below uses the pointer.
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8(shown->title()));
    EXPECT_NE(form->findChild<QPushButton*>(QStringLiteral("ok")), nullptr);

    // Whatever happened to the fields meanwhile, OK writes what the form shows.
    c.scramble(*shown);
    // commit() returns the text of a refusal, so an empty string means that the fields were
    // written.
    EXPECT_EQ(form->commit(), QString());
    // The comparison needs a newly made dialog, because the shown one lost its defaults to
    // scramble.
    EXPECT_TRUE(c.same(*shown, *c.make()));
}

INSTANTIATE_TEST_SUITE_P(Forms, EveryDialog, ::testing::ValuesIn(allDialogs()),
                         [](const auto& p) { return p.param.name; });

// The dialogs of the registered commands, which no list here names: each field is changed
// behind the form's back, and OK writes back what the form showed, the defaults.
TEST(RegisteredDialogs, UntouchedOkWritesBackExactlyTheDefaults) {
    test::qtApplication();
    for (const CommandRegistration& r : commandRegistry().all()) {
        // Many commands may run without asking anything; those have no dialog factory to call.
        if (!r.dialog) continue;
        // Two separate objects: the form works on the first, while the second stays untouched as
        // the record of the defaults.
        const std::unique_ptr<ParamDialog> shown = r.dialog();
        const std::unique_ptr<ParamDialog> fresh = r.dialog();
        // Defaults that need the command's own filling (a file to name) cannot be confirmed.
        if (!fresh->validate().empty()) continue;
        // The form has to be built before the loop below changes the dialog, or it would show the
        // changed values and write those back.
        const std::unique_ptr<ParamForm> form = createParamForm(*shown);
        for (const FieldInfo& f : shown->fieldInfos()) {
            // Text fields keep this value; the other kinds replace it with one they can read.
            std::string other = "x";
            if (f.kind == FieldKind::Flag) other = *shown->fieldText(f.name) == "1" ? "0" : "1";
            // Takes the last position, for instance 3 of four choices, and stays at 0 when there
            // is only one.
            if (f.kind == FieldKind::Choice)
                other = std::to_string(f.choices.size() - 1 == 0 ? 0 : f.choices.size() - 1);
            // Uses the upper limit if there is one, otherwise one above the lower limit: a field
            // from 2 upwards gets 3, and one with no limits gets 1.
            if (f.kind == FieldKind::Number)
                other = formatFieldNumber(f.high.value_or(f.low.value_or(0.0) + 1.0));
            // One above the lower limit, so a field from 3 upwards gets 4 and one without a lower
            // limit gets 1.
            if (f.kind == FieldKind::Integer)
                other = std::to_string(static_cast<int>(f.low.value_or(0.0)) + 1);
            // An empty result means the dialog took the text. A refused one would leave the field
            // at its default and the check below would prove nothing.
            EXPECT_EQ(shown->setFieldText(f.name, other), "") << r.text << " " << f.name;
        }
        EXPECT_EQ(form->commit(), QString()) << r.text;
        // Comparing the fields as text works for any dialog, without knowing its class.
        for (const FieldInfo& f : shown->fieldInfos())
            EXPECT_EQ(shown->fieldText(f.name), fresh->fieldText(f.name)) << r.text << f.name;
    }
}

// The message of a refused field: the standard text, then the field's name.
QString named(ParamDialog& dlg, const char* field, const char* message) {
    // For the field "width" this gives the message, a line break and the field's label in
    // parentheses, so the tests follow the label if it is reworded.
    for (const FieldInfo& info : dlg.fieldInfos())
        if (info.name == field)
            return QString::fromLatin1(message) + QStringLiteral("\n(") +
                   QString::fromStdString(fieldLabel(info)) + QLatin1Char(')');
    // A misspelt field name fails the test by itself rather than through a puzzling comparison of
    // messages.
    ADD_FAILURE() << "no field " << field;
    return {};
}

// A fresh form on a dialog, shown, with the messages it would put up recorded.
template <class D>
struct ShownForm {
    // Declared before the form, so the form is destroyed first and never outlives the dialog it
    // writes to. Do not move a ShownForm: its form and the message hook stay tied to this object.
    D dlg;
    std::unique_ptr<ParamForm> form;
    std::vector<QString> messages;

    ShownForm() {
        test::qtApplication();
        form = createParamForm(dlg);
        // Set before any OK is pressed, so that each refusal lands in the list and can be counted.
        form->showMessage = [this](const QString& m) { messages.push_back(m); };
        // pressOk judges by visibility, so a form that was never shown would look closed from the
        // start.
        form->show();
    }
    // The key is the widget's object name. The result is null if no line edit has it.
    QLineEdit* edit(const char* key) const {
        return form->findChild<QLineEdit*>(QString::fromLatin1(key));
    }
    // W only has to be a QObject class, so this finds button groups as well, which are not
    // widgets.
    template <class W>
    W* widget(const char* key) const {
        return form->findChild<W*>(QString::fromLatin1(key));
    }
    // Presses OK; true when the form closed.
    bool pressOk() {
        // A real click also tests that the button is connected and that the form closes, which
        // calling commit() would not.
        QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
        // Being hidden is not enough, since a cancelled form is hidden too; the result tells the
        // two apart.
        return !form->isVisible() && form->result() == QDialog::Accepted;
    }
};

// One text the field must refuse, the message it gives, and the text that then corrects it.
struct RangeCase {
    const char* field;
    const char* bad;
    const char* message;
    const char* good;
};

// Takes each case through a refusal and its correction in the same form. checkGood then sees the
// dialog after the accepted OK, so it can check the corrected field and also that the others kept
// their values.
template <class D>
void checkRanges(const std::vector<RangeCase>& cases,
                 const std::function<void(const D&, const RangeCase&)>& checkGood) {
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(std::string(D::kId) + "." + c.field + " = " + c.bad);
        ShownForm<D> f;
        ASSERT_NE(f.edit(c.field), nullptr);
        // Every other field gets a typed value that must survive the refusal.
        std::vector<std::pair<QLineEdit*, QString>> typed;
        for (QLineEdit* other : f.form->template findChildren<QLineEdit*>()) {
            if (other == f.edit(c.field)) continue;
            // A trailing blank is a visible change that leaves a number the same: "21 " still
            // reads as 21. It would vanish if the form refilled its fields on a refusal.
            other->setText(other->text() + QStringLiteral(" "));
            typed.emplace_back(other, other->text());
        }
        f.edit(c.field)->setText(QString::fromLatin1(c.bad));
        EXPECT_FALSE(f.pressOk());
        EXPECT_TRUE(f.form->isVisible());
        ASSERT_EQ(f.messages.size(), 1u);
        EXPECT_EQ(f.messages.front(), named(f.dlg, c.field, c.message));
        // The form's own focus widget is used because it does not depend on the window being the
        // active one, which offscreen is not certain.
        EXPECT_EQ(f.form->focusWidget(), f.edit(c.field));
        // The refused text stays in place for the person to correct.
        EXPECT_EQ(f.edit(c.field)->text(), QString::fromLatin1(c.bad));
        for (const auto& [edit, text] : typed) EXPECT_EQ(edit->text(), text);
        f.edit(c.field)->setText(QString::fromLatin1(c.good));
        EXPECT_TRUE(f.pressOk());
        // Still the one message from the refusal: the corrected OK added none.
        EXPECT_EQ(f.messages.size(), 1u);
        checkGood(f.dlg, c);
    }
}

TEST(ParamForm, OutOfRangeValueKeepsTheFormOpenWithTypedValuesAndNamesAndFocusesTheField) {
    // 1 and 101 lie just outside the range, and the corrections are the limits 100 and 2
    // themselves, so both ends are shown to be allowed.
    checkRanges<SmoothParams>(
        {{"width", "1", "Enter an integer between 2 and 100.", "100"},
         {"width", "101", "Enter an integer between 2 and 100.", "2"}},
        [](const SmoothParams& d, const RangeCase& c) { EXPECT_EQ(d.width, std::stoi(c.good)); });
    // The lower limit is just above zero: 0 is refused while 1e-11 is accepted.
    checkRanges<ScaleParams>(
        {{"factor", "0", "Enter a number between 1e-11 and 100.", "1e-11"},
         {"factor", "100.5", "Enter a number between 1e-11 and 100.", "2"}},
        [](const ScaleParams& d, const RangeCase& c) { EXPECT_EQ(d.factor, std::stod(c.good)); });
    checkRanges<DenoiseParams>(
        {{"threshold", "-0.1", "Enter a number between 0 and 1.", "1"}},
        [](const DenoiseParams& d, const RangeCase&) { EXPECT_EQ(d.threshold, 1.0); });
    // The field key "ratio" belongs to the member heightRatio; the messages and the lookups go by
    // the key.
    checkRanges<PeakPickParams>(
        {{"cutoff", "100.01", "Enter a number between 0 and 100.", "0"},
         {"window", "-1", "Enter an integer between 0 and 2147483647.", "7"},
         {"ratio", "0.99", "Enter a number between 1 and 100.", "100"}},
        [](const PeakPickParams& d, const RangeCase& c) {
            // Only the corrected field may differ from its default. In the cutoff case the cutoff
            // becomes 0, while the window stays 21 and the ratio 1.5.
            const std::string field = c.field;
            EXPECT_EQ(d.window, field == "window" ? 7 : 21);
            EXPECT_EQ(d.cutoff, field == "cutoff" ? 0.0 : 0.5);
            EXPECT_EQ(d.heightRatio, field == "ratio" ? 100.0 : 1.5);
        });
    // Zero is a valid number of segments, not a missing value.
    checkRanges<EvaluateParams>(
        {{"segments", "101", "Enter an integer between 0 and 100.", "0"}},
        [](const EvaluateParams& d, const RangeCase&) { EXPECT_EQ(d.segments, 0); });
    checkRanges<SamplePropertiesParams>(
        {{"smooth-width", "51", "Enter an integer between 3 and 50.", "50"}},
        [](const SamplePropertiesParams& d, const RangeCase&) { EXPECT_EQ(d.smoothWidth, 50); });
}

TEST(ParamForm, UnreadableFieldGivesTheStandardMessageAndKeepsTheFormOpen) {
    // The message here depends on the type of the field alone, since text that cannot be read has
    // no value to hold against a range.
    struct Case {
        const char* field;
        const char* text;
        const char* message;
    };
    // PafftParams holds a double, an int and a float field.
    const Case cases[] = {
        {"from", "abc", kEnterNumberMessage},          {"from", "", kEnterNumberMessage},
        {"from", "1.5x", kEnterNumberMessage},         {"from", "1e999", kEnterNumberMessage},
        {"from", "nan", kEnterNumberMessage},          {"from", "+-1", kEnterNumberMessage},
        {"scale", "two", kEnterNumberMessage},         {"scale", "1e39", kEnterNumberMessage},
        {"shift", "2.5", kEnterIntegerMessage},        {"shift", "  ", kEnterIntegerMessage},
        {"shift", "3000000000", kEnterIntegerMessage},
    };
    // Some rows fail by size and not by spelling: 1e999 is too large for a double, 1e39 fits a
    // double but not a float, and 3000000000 is above the int limit of 2147483647. An empty or
    // blank field is refused and not taken as zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = '" + c.text + "'");
        ShownForm<PafftParams> f;
        f.edit(c.field)->setText(QString::fromLatin1(c.text));
        EXPECT_FALSE(f.pressOk());
        ASSERT_EQ(f.messages.size(), 1u);
        EXPECT_EQ(f.messages.front(), named(f.dlg, c.field, c.message));
        EXPECT_EQ(f.form->focusWidget(), f.edit(c.field));
    }
}

TEST(ParamForm, ReadsNumbersWithBlanksSignsAndExponents) {
    ShownForm<PafftParams> f;
    // Blanks on both sides, a plus sign and an exponent are all accepted, giving 1500.
    f.edit("from")->setText(QStringLiteral(" +1.5e3 "));
    // The digit before the decimal point may be left out.
    f.edit("to")->setText(QStringLiteral("-.25"));
    f.edit("shift")->setText(QStringLiteral(" -12"));
    f.edit("scale")->setText(QStringLiteral("0.1"));
    ASSERT_TRUE(f.pressOk());
    EXPECT_EQ(f.dlg.from, 1500.0);
    EXPECT_EQ(f.dlg.to, -0.25);
    EXPECT_EQ(f.dlg.maxShift, -12);
    // Compared with 0.1f because the float nearest to 0.1 is not equal to the double 0.1.
    EXPECT_EQ(f.dlg.scale, 0.1f);
}

TEST(ParamForm, ShowsNumbersSoTheyReadBackUnchanged) {
    // 0.1 and one third have no exact binary form, and the last two need an exponent. Each must
    // return as exactly the same double, so too few printed digits would fail.
    for (const double v : {0.1, 1.0 / 3.0, 123456.789012345678, -1e-300, 1e21}) {
        double back = 0.0;
        ASSERT_TRUE(parseDoubleField(formatNumber(v), back)) << formatNumber(v).toStdString();
        EXPECT_EQ(back, v);
    }
    float f = 0.0f;
    ASSERT_TRUE(parseFloatField(formatNumber(0.1f), f));
    EXPECT_EQ(f, 0.1f);
    // The number must be formatted as a float. Widened to a double first, it would need the digits
    // 0.10000000149011612 to read back.
    EXPECT_EQ(formatNumber(0.1f), QStringLiteral("0.1"));
}

TEST(ParamForm, FullRangeOffersTheEndsOfTheAxis) {
    ShownForm<RafftParams> f;
    // The form made by the constructor already holds the default values, so it is dropped and
    // built again once the dialog has its new ones.
    f.form.reset();
    f.dlg.from = 2000;
    f.dlg.to = 3000;
    f.dlg.axisFirst = 1500.5;
    f.dlg.axisLast = 9999.25;
    f.form = createParamForm(f.dlg);
    // The hook belonged to the old form and has to be set again on this one.
    f.form->showMessage = [&f](const QString& m) { f.messages.push_back(m); };
    f.form->show();
    EXPECT_EQ(f.edit("from")->text(), QStringLiteral("2000"));
    // The button only fills the two fields with 1500.5 and 9999.25 and leaves the form open; the
    // dialog gets them with OK.
    QTest::mouseClick(f.widget<QPushButton>("fullRange"), Qt::LeftButton);
    EXPECT_TRUE(f.form->isVisible());
    ASSERT_TRUE(f.pressOk());
    EXPECT_EQ(f.dlg.from, 1500.5);
    EXPECT_EQ(f.dlg.to, 9999.25);
}

TEST(ParamForm, ChoiceButtonsWriteTheirPosition) {
    ShownForm<PeakModelParams> model;
    // The value written is the button's place in the group, so the order of the buttons must match
    // the numbering of the types.
    const auto buttons = model.widget<QButtonGroup>("type")->buttons();
    // Stops before the fixed positions below could reach past the end of the list.
    ASSERT_EQ(buttons.size(), PeakModelParams::kTypeCount);
    EXPECT_TRUE(buttons[1]->isChecked());  // opened with the default type
    EXPECT_EQ(buttons[4]->text(), QStringLiteral("Auto (Tries all types. [Slow])"));
    buttons[2]->click();
    ASSERT_TRUE(model.pressOk());
    EXPECT_EQ(model.dlg.modelType, 2);

    ShownForm<AlignMethodParams> align;
    const auto methods = align.widget<QButtonGroup>("method")->buttons();
    ASSERT_EQ(methods.size(), 4);
    EXPECT_EQ(methods[2]->text(), QStringLiteral("RAFFT correlation"));
    // The first button has to give the constant for peak matching, which ties the order of the
    // buttons to the names used in the code.
    methods[0]->click();
    ASSERT_TRUE(align.pressOk());
    EXPECT_EQ(align.dlg.choice, AlignMethodParams::kPeakMatching);
}

TEST(ParamForm, ReconciliationEnablesTheGridFieldsOnlyForTheGridChoice) {
    ShownForm<AxisReconcileParams> f;
    // This question offers no way to back out: there is no Cancel, and the OK button keeps its
    // object name but reads Continue.
    EXPECT_EQ(f.form->findChild<QPushButton*>(QStringLiteral("cancel")), nullptr);
    EXPECT_EQ(f.form->findChild<QPushButton*>(QStringLiteral("ok"))->text(),
              QStringLiteral("Continue"));
    QLineEdit* step = f.edit("grid-step");
    EXPECT_FALSE(step->isEnabled());
    const auto choices = f.widget<QButtonGroup>("reconcile")->buttons();
    // Position 2 is the grid choice, the one that needs a start, an end and a step.
    choices[2]->click();
    EXPECT_TRUE(step->isEnabled());
    EXPECT_TRUE(f.edit("grid-from")->isEnabled());

    // A grid that cannot be built keeps the form open with the importer's reason.
    f.edit("grid-from")->setText(QStringLiteral("5.2"));
    f.edit("grid-to")->setText(QStringLiteral("4.5"));
    step->setText(QStringLiteral("2"));
    EXPECT_FALSE(f.pressOk());
    ASSERT_EQ(f.messages.size(), 1u);
    // The text is exactly what gridError gives for a grid that runs backwards from 5.2 to 4.5. No
    // field name is added, unlike for a refused single field, because the three values are judged
    // together.
    EXPECT_EQ(f.messages.front().toStdString(), gridError(5.2, 4.5, 2.0));
    // Only the two ends are corrected; the step of 2 typed before the refusal must still be there,
    // as the last check shows.
    f.edit("grid-from")->setText(QStringLiteral("0"));
    f.edit("grid-to")->setText(QStringLiteral("1000"));
    ASSERT_TRUE(f.pressOk());
    EXPECT_EQ(f.dlg.answers.choice, kRescaleGrid);
    EXPECT_EQ(f.dlg.answers.step, 2.0);

    // Starts with a new form to check the way back: leaving the grid choice has to disable the
    // fields again.
    ShownForm<AxisReconcileParams> back;
    back.widget<QButtonGroup>("reconcile")->buttons()[2]->click();
    back.widget<QButtonGroup>("reconcile")->buttons()[1]->click();
    EXPECT_FALSE(back.edit("grid-step")->isEnabled());
}

TEST(ParamForm, TypingASampleWidthTicksItsBox) {
    ShownForm<SamplePropertiesParams> f;
    QCheckBox* smooth = f.widget<QCheckBox>("smooth");
    QCheckBox* subtract = f.widget<QCheckBox>("subtract-baseline");
    EXPECT_FALSE(smooth->isChecked());
    // Key presses are sent because it is typing that is meant to tick the box.
    QTest::keyClicks(f.edit("smooth-width"), QStringLiteral("1"));
    EXPECT_TRUE(smooth->isChecked());
    // Each width ticks its own box only.
    EXPECT_FALSE(subtract->isChecked());
    // Replaces the whole text, so the width is a known 9 within the allowed 3 to 50, whatever the
    // typed digit had made of it.
    f.edit("smooth-width")->setText(QStringLiteral("9"));
    QTest::keyClicks(f.edit("baseline-window"), QStringLiteral("5"));
    EXPECT_TRUE(subtract->isChecked());
    auto* description = f.widget<QPlainTextEdit>("description");
    description->setPlainText(QStringLiteral("two\nlines"));
    ASSERT_TRUE(f.pressOk());
    EXPECT_TRUE(f.dlg.smooth);
    EXPECT_EQ(f.dlg.smoothWidth, 9);
    EXPECT_TRUE(f.dlg.subtractBaseline);
    // The typed 5 was added behind the 20 already in the field, giving 205.
    EXPECT_EQ(f.dlg.baselineWindow, 205);
    // The line break has to survive on its way from the editor to the dialog.
    EXPECT_EQ(f.dlg.description, "two\nlines");
}

// The text of the label in front of the form row that holds `w`, wherever the row is.
bool holds(QLayoutItem* item, QWidget* w) {
    // Layouts return null for an empty cell, so callers can pass the item on unchecked.
    if (item == nullptr) return false;
    if (item->widget() == w) return true;
    // Goes down through nested layouts, as when a check box and a width share one row. It does not
    // look inside a container widget, so a field placed in one would not be found.
    if (QLayout* l = item->layout())
        for (int i = 0; i < l->count(); ++i)
            if (holds(l->itemAt(i), w)) return true;
    return false;
}

std::optional<QString> rowLabel(const QWidget& form, QWidget* w) {
    // A form may hold more than one form layout, so all of them are searched.
    for (QFormLayout* rows : form.findChildren<QFormLayout*>()) {
        for (int r = 0; r < rows->rowCount(); ++r) {
            if (!holds(rows->itemAt(r, QFormLayout::FieldRole), w)) continue;
            QLayoutItem* label = rows->itemAt(r, QFormLayout::LabelRole);
            auto* text = label ? qobject_cast<QLabel*>(label->widget()) : nullptr;
            // An empty text means that the row was found but has no label; nullopt below means
            // that no row holds the widget.
            return text ? text->text() : QString();
        }
    }
    return std::nullopt;
}

TEST(ParamForm, SamplePropertiesHasItsLabelsOnTheLeftAndTheFormsFrame) {
    ShownForm<SamplePropertiesParams> f;
    // The check boxes for smoothing and baseline repeat the label of their width field because
    // each pair sits in the same row.
    const std::pair<const char*, const char*> rows[] = {
        {"position", "Position: "},
        {"name", "Name: "},
        {"description", "Description: "},
        {"line-type", "Line type: "},
        {"smooth-width", "Smooth filter width: "},
        {"smooth", "Smooth filter width: "},
        {"subtract-baseline", "Subtract baseline: "},
        {"baseline-window", "Subtract baseline: "},
        {"copy", "Copy spectrum to Clipboard: "},
    };
    for (const auto& [name, label] : rows) {
        auto* w = f.widget<QWidget>(name);
        ASSERT_NE(w, nullptr) << name;
        // A widget outside every row gives nullopt, which is unequal to any text and so fails here
        // too.
        EXPECT_EQ(rowLabel(*f.form, w), QString::fromLatin1(label)) << name;
    }
    // The frame every form has: its margins and one button box with OK and Cancel.
    ShownForm<SmoothParams> other;
    // Compared with another form and not with fixed numbers, so a change of the common margins
    // does not break the test.
    EXPECT_EQ(f.form->layout()->contentsMargins(), other.form->layout()->contentsMargins());
    const auto boxes = f.form->findChildren<QDialogButtonBox*>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->buttons().size(), 2);
}

// Whether the middle row of a line picture has a gap between its first and last dark pixel.
bool hasGaps(const QIcon& icon) {
    // The size is only a request and the picture may come out different, so the code below uses
    // the image's own width and height.
    const QImage image = icon.pixmap(QSize(48, 12)).toImage();
    const int y = image.height() / 2;
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        // Goes by opacity and not by colour, so the pen's colour does not matter and the
        // half-transparent edges of smoothed lines count as empty.
        if (qAlpha(image.pixel(x, y)) <= 128) continue;
        if (first < 0) first = x;
        last = x;
    }
    // A picture with nothing on its middle row has no gap, which makes an empty picture fail for
    // the broken line types.
    if (first < 0) return false;
    // Looks only between the two ends, so the margins do not count. With pixels 4 to 9 and 14 to
    // 19 drawn, the search runs from 4 to 19 and stops at 10.
    for (int x = first; x <= last; ++x)
        if (qAlpha(image.pixel(x, y)) <= 128) return true;
    return false;
}

TEST(ParamForm, SampleLineTypeIsAListOfLinePictures) {
    SamplePropertiesParams dlg;
    // Set before the form is built, because the list takes its first selection from the dialog.
    dlg.lineType = kLineDots;
    test::qtApplication();
    const std::unique_ptr<ParamForm> form = createParamForm(dlg);
    auto* line = form->findChild<QComboBox*>(QStringLiteral("line-type"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->currentIndex(), kLineDots);  // the spectrum's own type to start with
    const QStringList labels = {QStringLiteral("Solid"), QStringLiteral("Dots"),
                                QStringLiteral("Dashes"), QStringLiteral("Dash-dot"),
                                QStringLiteral("Dash-dot-dot")};
    // The loop below indexes the labels by the list's count, so the two have to agree first.
    ASSERT_EQ(line->count(), labels.size());
    for (int i = 0; i < line->count(); ++i) {
        EXPECT_EQ(line->itemText(i), labels[i]);
        ASSERT_FALSE(line->itemIcon(i).isNull()) << i;
        // Only the solid line is drawn without gaps.
        EXPECT_EQ(hasGaps(line->itemIcon(i)), i != kLineSolid) << i;
    }
    line->setCurrentIndex(kLineDashDot);
    // The form is never shown here; commit() works without the window.
    ASSERT_TRUE(form->commit().isEmpty());
    EXPECT_EQ(dlg.lineType, kLineDashDot);
}

TEST(ParamForm, ComparisonResultsListEveryRowAndCloseOnly) {
    ComparisonResults dlg;
    // The values are text that is already formatted, and the table has to show them unchanged,
    // down to the trailing zeros.
    dlg.rows = {{"Euclidean distance", "0.5000000"}, {"Correlation coefficient", "-1.2500000"}};
    test::qtApplication();
    const std::unique_ptr<ParamForm> form = createParamForm(dlg);
    auto* table = form->findChild<QTableWidget*>(QStringLiteral("results"));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QStringLiteral("Method"));
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("Value"));
    EXPECT_EQ(table->item(1, 0)->text(), QStringLiteral("Correlation coefficient"));
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("-1.2500000"));
    // The button is still found as "ok", although it reads Close, so code that looks it up by name
    // works here as well.
    EXPECT_EQ(form->findChild<QPushButton*>(QStringLiteral("ok"))->text(), QStringLiteral("Close"));
    EXPECT_EQ(form->findChild<QPushButton*>(QStringLiteral("cancel")), nullptr);
}

// Gives the widget that the Tab key would reach next. The focus chain also holds labels and
// containers, which are passed over. It is a ring, so starting from a widget that takes Tab the
// search ends there at the latest.
QWidget* nextTabStop(QWidget* w) {
    do {
        w = w->nextInFocusChain();
    } while (w != nullptr && !(w->focusPolicy() & Qt::TabFocus));
    return w;
}

TEST(ParamForm, TabOrderFollowsTheFields) {
    ShownForm<CombinedAlignParams> f;
    // The names are in the order a person should meet them, with the full range button directly
    // after the two fields it fills.
    const char* order[] = {"from", "to", "fullRange", "scale", "shift", "lookahead", "reference"};
    QWidget* w = f.form->findChild<QWidget*>(QString::fromLatin1(order[0]));
    // Walks on from "from" one stop at a time, so an extra stop between two fields fails as well
    // as a wrong order. What follows "reference" is not checked.
    for (std::size_t i = 1; i < std::size(order); ++i) {
        w = nextTabStop(w);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->objectName(), QString::fromLatin1(order[i]));
    }
}

}  // namespace
}  // namespace veltrane
