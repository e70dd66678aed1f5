/*
 * Page setup and the output check both go through printer(), which makes the QPrinter on demand,
 * so they work on one object until reset() drops it.
 */
#include "ui/PrintSetup.h"

#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace veltrane {

PrintSetup::PrintSetup() = default;

PrintSetup::~PrintSetup() = default;

PrintSetup& PrintSetup::shared() {
    static PrintSetup* const setup = new PrintSetup;
    return *setup;
}

QPrinter& PrintSetup::printer() {
    if (!printer_) {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer_->setPageOrientation(QPageLayout::Landscape);
    }
    return *printer_;
}

void PrintSetup::reset() { printer_.reset(); }

bool PrintSetup::showPageSetup(QWidget* parent) {
    QPageSetupDialog dialog(&printer(), parent);
    return dialog.exec() == QDialog::Accepted;
}

bool PrintSetup::hasOutput() {
    QPrinter& p = printer();
    if (p.outputFormat() == QPrinter::PdfFormat) return !p.outputFileName().isEmpty();
    return !p.printerName().isEmpty() && !QPrinterInfo::printerInfo(p.printerName()).isNull();
}

// The outcome arrives through notePrinted() while print() runs, so the old one is cleared first. A
// single failure decides: reports of true and then false leave printed_ at 2 and failed_ set, and
// the result is false.
bool PrintSetup::printDirect(const std::function<void()>& print) {
    direct_ = true;
    printed_ = 0;
    failed_ = false;
    // The destructor clears direct_ even when print() throws.
    struct Restore {
        bool& flag;
        ~Restore() { flag = false; }
    } restore{direct_};
    print();
    return printed_ > 0 && !failed_;
}

void PrintSetup::notePrinted(bool ok) {
    ++printed_;
    if (!ok) failed_ = true;
}

}  // namespace veltrane
