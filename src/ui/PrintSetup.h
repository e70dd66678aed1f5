#pragma once

// The printer setup the application keeps for the session: printer, paper and orientation.
// File > Print Setup... edits it, the Print dialog starts from it (and keeps what the person
// chose there), and a direct print (the desktop's print command) uses it as it stands.

#include <functional>
#include <memory>

class QPrinter;
class QWidget;

namespace veltrane {

class PrintSetup {
public:
    // The one setup of the process. Never destroyed: printer back ends do not survive the
    // application object, so the setup must not outlive it in a destructor either.
    static PrintSetup& shared();

    // The kept printer; made on first use for the default printer, landscape, high resolution.
    QPrinter& printer();
    // Drops every change: the next use starts from a fresh landscape setup.
    void reset();

    // File > Print Setup...: the page setup dialog on the kept printer. True when accepted.
    bool showPageSetup(QWidget* parent);

    // Whether the kept printer leads anywhere: a PDF file chosen for it, or an installed
    // printer. Qt falls back to PDF output without a file name when there is no printer.
    [[nodiscard]] bool hasOutput();

    // Runs `print` (a command that ends in the graph control's print) with the printing sent
    // straight to the kept printer instead of through the Print dialog. True when a picture
    // was printed and the printer took it; false when nothing was printed or printing failed.
    bool printDirect(const std::function<void()>& print);
    [[nodiscard]] bool printingDirect() const { return direct_; }
    // The graph control reports the outcome of a direct print here.
    void notePrinted(bool ok);

private:
    PrintSetup();
    ~PrintSetup();

    std::unique_ptr<QPrinter> printer_;
    bool direct_ = false;
    int printed_ = 0;
    bool failed_ = false;
};

}  // namespace veltrane
