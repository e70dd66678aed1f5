/*
 * Checks the forms built for the recalibration parameters and for the results table, without
 * showing a window. Each test fills a plain parameter object, has createParamForm() build the form
 * from it, and finds the widgets by object name. Edits reach the object through commit(), which
 * returns an empty string on success and otherwise the message to show.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <memory>

#include "QtApplication.h"
#include "document/dialogs/RecalibrateParams.h"
#include "ui/forms/DialogForms.h"

namespace veltrane {
namespace {

TEST(RecalibrateForm, TheCalibrantListIsEditableBesideItsFileAndRuns) {
    RecalibrateParams dlg;
    // Set before the form is made, because the box takes its text from the object at creation.
    dlg.list = "1046.54\n";
    // Qt needs the application object before the first widget is constructed.
    test::qtApplication();
    const std::unique_ptr<ParamForm> form = createParamForm(dlg);
    auto* box = form->findChild<QPlainTextEdit*>(QStringLiteral("calibrant-list"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->toPlainText(), QStringLiteral("1046.54\n"));  // the last run's list
    ASSERT_NE(form->findChild<QPushButton*>(QStringLiteral("load-calibrants")), nullptr);
    box->setPlainText(QStringLiteral("1046.54,Angiotensin II\n1296.68\n"));
    ASSERT_TRUE(form->commit().isEmpty());
    // commit() wrote into dlg itself, so the object has to outlive the form.
    EXPECT_EQ(dlg.list, "1046.54,Angiotensin II\n1296.68\n");
    // Every field has its row; a tolerance of 0 keeps the form open with its message.
    for (const char* name : {"calibrants", "tolerance", "report"})
        EXPECT_NE(form->findChild<QLineEdit*>(QString::fromLatin1(name)), nullptr) << name;
    form->findChild<QLineEdit*>(QStringLiteral("tolerance"))->setText(QStringLiteral("0"));
    EXPECT_EQ(form->commit(), QString::fromLatin1(RecalibrateParams::kTolerance));
    // Neither a file nor a list: there is nothing to calibrate against.
    form->findChild<QLineEdit*>(QStringLiteral("tolerance"))->setText(QStringLiteral("0.002"));
    // The tolerance is valid again by now, so the message can only concern the missing calibrants.
    box->clear();
    EXPECT_EQ(form->commit(), QString::fromLatin1(RecalibrateParams::kNoCalibrants));
}

TEST(RecalibrateForm, TheResultsTableListsEverySpectrumAndClosesOnly) {
    RecalibrationResults dlg;
    dlg.header = {"Spectrum", "Name", "Matched"};
    dlg.rows = {{"1", "a", "8"}, {"2", "b", "3"}};
    dlg.summary = "Recalibrated 2 of 2 spectra (cubic).";
    test::qtApplication();
    const std::unique_ptr<ParamForm> form = createParamForm(dlg);
    auto* table = form->findChild<QTableWidget*>(QStringLiteral("results"));
    ASSERT_NE(table, nullptr);
    // A hard stop, because item() returns null outside the table and the checks below dereference
    // it.
    ASSERT_EQ(table->rowCount(), 2);
    ASSERT_EQ(table->columnCount(), 3);
    EXPECT_EQ(table->horizontalHeaderItem(2)->text(), QStringLiteral("Matched"));
    // Indexes count from zero: row 1, column 2 is the "3" of {"2", "b", "3"}.
    EXPECT_EQ(table->item(1, 2)->text(), QStringLiteral("3"));
    // The closing button keeps the object name "ok" and differs just in its label.
    EXPECT_EQ(form->findChild<QPushButton*>(QStringLiteral("ok"))->text(), QStringLiteral("Close"));
    EXPECT_EQ(form->findChild<QPushButton*>(QStringLiteral("cancel")), nullptr);
}

}  // namespace
}  // namespace veltrane
