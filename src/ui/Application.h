#pragma once

// Start-up of the desktop program: settings, the project file type in the desktop, the main
// window, and the command line.

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace veltrane {

class IDocUser;
class MainWindow;

// What the command line asks for. Arguments after the program name:
//   (none)                      a new empty document
//   FILE                        open FILE as a project
//   --print FILE, -p FILE,      print FILE's combined graph on the default printer without a
//   /p FILE                     dialog, then end (the desktop's print command)
//   --pdf OUT                   print to the PDF file OUT instead of a printer; a FILE given
//                               before or after it is printed ("--pdf OUT FILE" = "--print FILE
//                               --pdf OUT")
//   --no-register               leave the desktop's file types alone
// Options Qt does not know and this program does not either are ignored.
struct ShellCommand {
    enum Kind { New, Open, Print };
    Kind kind = New;
    QString file;
    QString pdf;
    bool noRegister = false;
    bool valid = true;  // false: an option without its value, or --pdf without a project
};

// What the program prints on standard error when the command line cannot be carried out.
inline constexpr const char* kShellUsage =
    "usage: veltrane [FILE.vtn]\n"
    "       veltrane --print FILE.vtn [--pdf OUT.pdf]\n"
    "       veltrane --pdf OUT.pdf FILE.vtn\n"
    "options: --no-register (leave the desktop's file types alone)\n";

ShellCommand parseShellCommand(const QStringList& arguments);

class Application : public QObject {
    Q_OBJECT
public:
    Application();
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Names the application and its settings store, registers the project file type with the
    // desktop (unless the command line or VELTRANE_NO_REGISTER says not to), creates the main
    // window, carries out the command line and shows the window maximized. False when the
    // command line could not be carried out; the program then ends with exit code 1. After a
    // print, `done()` is true and the program ends with exit code 0 without running.
    bool initInstance(const QStringList& arguments);

    [[nodiscard]] MainWindow* mainFrame() const { return frame_.get(); }
    // The command line's work is complete (a print): the program ends without its event loop.
    [[nodiscard]] bool done() const { return done_; }

    // The documents' requests are answered by `script` (see MainWindow::setDocumentScript);
    // set before initInstance, it also answers those of the command line's document.
    void setDocumentScript(IDocUser* script) { script_ = script; }

    // Sets the names QSettings and the window titles use.
    static void setApplicationNames();

private:
    bool printFile(const ShellCommand& command);

    // Answers a print's document when no script does; outlives the window that uses it.
    std::unique_ptr<IDocUser> console_;
    std::unique_ptr<MainWindow> frame_;
    IDocUser* script_ = nullptr;
    bool done_ = false;
};

}  // namespace veltrane
