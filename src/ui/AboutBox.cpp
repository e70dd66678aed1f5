/*
 * Builds a dialog on the stack with icon, text and OK button in one grid row, and returns once the
 * user closes it.
 */
#include "ui/AboutBox.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/ToolbarIcons.h"

namespace veltrane {

void showAboutBox(QWidget* parent) {
    QDialog box(parent);
    box.setObjectName(QStringLiteral("aboutBox"));
    box.setWindowTitle(QStringLiteral("About Veltrane"));
    // The grid, labels and button are children of `box`, whose destructor frees them, so none
    // needs a delete.
    auto* grid = new QGridLayout(&box);
    auto* icon = new QLabel(&box);
    icon->setPixmap(applicationIcon().pixmap(32, 32));
    grid->addWidget(icon, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    auto* text = new QLabel(QStringLiteral("Veltrane (Version 2.4.1)\n\n"
                                           "Acknowledgements:\n"
                                           "    FFT class\n"
                                           "    Levmar library"),
                            &box);
    text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    grid->addWidget(text, 0, 1);
    auto* ok = new QPushButton(QStringLiteral("OK"), &box);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
    grid->addWidget(ok, 0, 2, Qt::AlignTop);
    // Only the text column takes spare width; the icon and button stay at the edges.
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(16);
    // Must follow the filling of the grid, which the size hint is computed from. The larger value
    // wins per dimension: a hint of 300 x 200 gives 352 x 200.
    box.setFixedSize(box.sizeHint().expandedTo(QSize(352, 178)));  // about 235 x 109 units
    box.exec();
}

}  // namespace veltrane
