/*
 * Drives a SpectraDock through its model, its table and its button, and checks the result in the
 * document, the view or the model's own answers. A test first loads spectra into the fixture's
 * document and then connects the dock with setFrame(). From there dock and test share that
 * document: edits made in the dock show up in doc(), and changes made to doc() show up in cell().
 */
#include "ui/SpectraDock.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>

#include "DesktopFixture.h"
#include "ui/SpectrumVisibility.h"

namespace veltrane {
namespace {

class SpectraDockTest : public test::DesktopWindowTest {
protected:
    void SetUp() override {
        DesktopWindowTest::SetUp();
        dock = std::make_unique<SpectraDock>();
        dock->resize(300, 400);
        dock->show();
    }
    // Clears first and then adds row by row. The Select flag keeps the rows added before, so rows
    // that are not neighbours, such as {0, 2}, can be selected together, and Rows widens the one
    // index to its whole row.
    void select(std::initializer_list<int> rows) {
        QItemSelectionModel* s = dock->table()->selectionModel();
        s->clear();
        for (const int r : rows)
            s->select(dock->model()->index(r, SpectraModel::kName),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // A cell without data reads as an empty string, because an invalid QVariant converts to one.
    QString cell(int row, int column, int role = Qt::DisplayRole) {
        return dock->model()->data(dock->model()->index(row, column), role).toString();
    }

    std::unique_ptr<SpectraDock> dock;
};

TEST_F(SpectraDockTest, ListsTheSpectraWithNumberNameClassAndFullNameInTheTooltip) {
    load(3);
    // At 119 characters the name cannot fit a dock 300 pixels wide. The model must still hand it
    // out whole, since shortening is left to the table when it paints.
    const std::string longName =
        "a_rather_long_sample_name_from_the_instrument_run_0042_" + std::string(60, 'x') + "_end";
    doc().set.spectra[1].name = longName;
    doc().set.spectra[1].classLabel = 2;
    dock->setFrame(frame.get());
    ASSERT_EQ(dock->model()->rowCount(), 3);
    // The number column counts from one, so row 1 reads "2". The "2" in the class column comes
    // from classLabel instead.
    EXPECT_EQ(cell(1, SpectraModel::kNumber), QStringLiteral("2"));
    EXPECT_EQ(cell(1, SpectraModel::kName), QString::fromStdString(longName));
    EXPECT_EQ(cell(1, SpectraModel::kName, Qt::ToolTipRole), QString::fromStdString(longName));
    EXPECT_EQ(cell(1, SpectraModel::kClass), QStringLiteral("2"));
    // Shortened in the middle when too long, never cut to its first letters; the column is
    // the person's to widen.
    EXPECT_EQ(dock->table()->textElideMode(), Qt::ElideMiddle);
    EXPECT_EQ(dock->table()->horizontalHeader()->sectionResizeMode(SpectraModel::kName),
              QHeaderView::Interactive);
}

TEST_F(SpectraDockTest, RemoveTakesTheSelectedRowsOutThroughTheDocumentsCommand) {
    load(4);
    dock->setFrame(frame.get());
    // The rows lie apart on purpose. Deleting row 0 first moves S3 to row 1 and S4 to row 2, so a
    // removal that went on with the old index 2 would take S4 and leave S3.
    select({0, 2});
    auto* remove = dock->findChild<QPushButton*>(QStringLiteral("remove"));
    // click() does nothing on a disabled button, so the test stops here if the selection did not
    // enable it.
    ASSERT_TRUE(remove->isEnabled());
    remove->click();
    ASSERT_EQ(doc().set.spectra.size(), 2u);
    EXPECT_EQ(doc().set.spectra[0].name, "S2");
    EXPECT_EQ(doc().set.spectra[1].name, "S4");
    EXPECT_TRUE(doc().isModified());
    EXPECT_EQ(dock->model()->rowCount(), 2);
    // One command with one snapshot: Undo Process brings both back.
    doc().onCommand(kCmdUndoProcess);
    EXPECT_EQ(doc().set.spectra.size(), 4u);
}

TEST_F(SpectraDockTest, EditingTheClassRunsSetClass) {
    load(3);
    dock->setFrame(frame.get());
    const QModelIndex at = dock->model()->index(1, SpectraModel::kClass);
    EXPECT_TRUE(dock->model()->flags(at) & Qt::ItemIsEditable);
    EXPECT_EQ(cell(1, SpectraModel::kClass), QStringLiteral("0"));  // the integer label
    // The text is trimmed before it is stored, and from then on it is shown in place of the
    // integer label.
    ASSERT_TRUE(dock->model()->setData(at, QStringLiteral(" cancer "), Qt::EditRole));
    EXPECT_EQ(doc().set.spectra[1].classText, "cancer");
    EXPECT_EQ(cell(1, SpectraModel::kClass), QStringLiteral("cancer"));
    ASSERT_FALSE(doc().history.entries().empty());
    const HistoryEntry& last = doc().history.entries().back();
    EXPECT_EQ(last.step, "set-class");
    // The recorded step counts from one: row 1 is written as "2".
    EXPECT_EQ(last.arguments, (std::vector<std::string>{"--list", "2", "--class", "cancer"}));
}

TEST_F(SpectraDockTest, ShowsTheQualityFlagsOfTheLastQualityControl) {
    load(3);
    dock->setFrame(frame.get());
    EXPECT_EQ(cell(0, SpectraModel::kQc), QString());  // none run yet
    doc().cohort.qc.resize(3);
    doc().cohort.qc[2].outlier = true;
    doc().cohort.qc[2].reason = "correlation";
    // The results carry the names they were computed for. The model shows a flag while those names
    // match the set.
    for (const Spectrum& s : doc().set.spectra) doc().cohort.qcNames.push_back(s.name);
    dock->model()->refresh();
    EXPECT_EQ(cell(0, SpectraModel::kQc), QStringLiteral("ok"));
    EXPECT_EQ(cell(2, SpectraModel::kQc), QStringLiteral("outlier: correlation"));
    // Once the spectra change, the flags belong to none of them.
    doc().set.spectra[2].name = "other";
    // There is no refresh() here: the model compares the names when it is asked for the cell.
    EXPECT_EQ(cell(2, SpectraModel::kQc), QString());
}

TEST_F(SpectraDockTest, SelectingARowScrollsItsPanelToTheTop) {
    load(12);
    dock->setFrame(frame.get());
    dock->table()->selectRow(9);
    // The panels share the content height equally, so row 9 starts at 9 * h. With a content of
    // 1200 and a viewport of 400, h is 100 and the top 900, but the bar ends at 800, hence the
    // minimum.
    const int h = view().content()->height() / 12;
    EXPECT_EQ(view().verticalScrollBar()->value(),
              std::min(9 * h, view().verticalScrollBar()->maximum()));
    // Without a scroll range both sides above would be 0 and agree for nothing.
    EXPECT_GT(view().verticalScrollBar()->value(), 0);
}

TEST_F(SpectraDockTest, TheCheckBoxHidesASpectrumFromTheCombinedViewsOnly) {
    load(3);
    dock->setFrame(frame.get());
    QAbstractItemModel* m = dock->model();
    ASSERT_TRUE(m->setData(m->index(1, SpectraModel::kShown), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_TRUE(SpectrumVisibility::of(view()).isHidden(1));
    EXPECT_EQ(m->data(m->index(1, SpectraModel::kShown), Qt::CheckStateRole).toInt(),
              Qt::Unchecked);
    EXPECT_EQ(doc().set.spectra.size(), 3u);  // nothing is removed
    // A change of the set renumbers the spectra: the choice starts over.
    load(2);
    // Index 1 exists in the new set too, so a choice carried over would hide a spectrum that was
    // not unticked.
    EXPECT_FALSE(SpectrumVisibility::of(view()).hiddenFlags(2)[1]);
}

}  // namespace
}  // namespace veltrane
