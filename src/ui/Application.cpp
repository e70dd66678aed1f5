#include "ui/Application.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPrinter>
#include <QScreen>
#include <cstdio>

#include "document/CommandIds.h"
#include "document/IDocUser.h"
#include "ui/DocumentWindow.h"
#include "ui/MainWindow.h"
#include "ui/PrintSetup.h"
#include "ui/ShellRegistration.h"
#include "ui/ToolbarIcons.h"

namespace veltrane {

namespace {

void complain(const QString& text) {
    std::fprintf(stderr, "veltrane: %s\n", text.toLocal8Bit().constData());
}

// Answers a print's document with no one at the screen: a message goes to standard error, a
// question or a dialog is declined, so the program never waits on a modal box.
class ConsoleUser final : public IDocUser {
public:
    bool runDialog(ParamDialog&) override { return false; }
    void message(const std::string& text, MessageKind) override {
        complain(QString::fromStdString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }
    Answer ask(const std::string& text) override {
        message(text, MessageKind::Notice);
        return Answer::Cancel;
    }
    std::optional<std::string> openFile(const FileDialogSpec&) override { return std::nullopt; }
    std::optional<std::string> saveFile(const FileDialogSpec&) override { return std::nullopt; }
    std::optional<std::string> pickFolder(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    void beginWaitCursor() override {}
    void endWaitCursor() override {}
    void setClipboardText(const std::string&) override {}
};

}  // namespace

ShellCommand parseShellCommand(const QStringList& arguments) {
    ShellCommand c;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        const bool takesValue = a == QLatin1String("--print") || a == QLatin1String("-p") ||
                                a == QLatin1String("/p") || a == QLatin1String("/P") ||
                                a == QLatin1String("--pdf");
        if (takesValue) {
            if (i + 1 >= arguments.size()) {
                c.valid = false;
                break;
            }
            const QString& value = arguments[++i];
            if (a == QLatin1String("--pdf")) {
                c.pdf = value;
            } else {
                c.kind = ShellCommand::Print;
                c.file = value;
            }
        } else if (a == QLatin1String("--no-register")) {
            c.noRegister = true;
        } else if (a.startsWith(QLatin1Char('-'))) {
            continue;
        } else if (c.file.isEmpty()) {
            c.kind = ShellCommand::Open;
            c.file = a;
        }
    }
    // A PDF is a print's output, wherever it stands: "--pdf OUT FILE" prints FILE too.
    if (!c.pdf.isEmpty()) {
        if (c.file.isEmpty())
            c.valid = false;
        else
            c.kind = ShellCommand::Print;
    }
    return c;
}

Application::Application() = default;

Application::~Application() = default;

void Application::setApplicationNames() {
    QCoreApplication::setOrganizationName(QStringLiteral("Nordvik Lab"));
    QCoreApplication::setApplicationName(QStringLiteral("Veltrane"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.4.1.1"));
    // No display name: the window system would append it to every title ("... — Veltrane"),
    // which already begins with the program's name.
}

bool Application::initInstance(const QStringList& arguments) {
    setApplicationNames();
    QGuiApplication::setWindowIcon(applicationIcon());
    const ShellCommand command = parseShellCommand(arguments);
    if (!command.valid) {
        std::fputs(kShellUsage, stderr);
        return false;
    }
    if (!command.noRegister && qEnvironmentVariableIsEmpty("VELTRANE_NO_REGISTER"))
        registerProjectFileType();

    frame_ = std::make_unique<MainWindow>();
    if (command.kind == ShellCommand::Print && !script_) {
        console_ = std::make_unique<ConsoleUser>();
        frame_->setDocumentScript(console_.get());
    } else {
        frame_->setDocumentScript(script_);
    }
    // A print lays the window out as usual but keeps it off the screen.
    if (command.kind == ShellCommand::Print) frame_->setAttribute(Qt::WA_DontShowOnScreen);
    // Shown before the command line is carried out, so that a document opened from it lays
    // its panels out for the window's real width.
    // Sized to the screen as well, for window systems that do not maximize (no window manager).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        frame_->setGeometry(screen->availableGeometry());
    frame_->showMaximized();

    switch (command.kind) {
        case ShellCommand::New:
            frame_->newDocument();
            return true;
        case ShellCommand::Open: {
            // Stopped by the person, the program goes on with its window as it was.
            bool cancelled = false;
            return frame_->openDocumentFile(command.file, &cancelled) != nullptr || cancelled;
        }
        case ShellCommand::Print:
            return printFile(command);
    }
    return false;
}

bool Application::printFile(const ShellCommand& command) {
    done_ = true;
    PrintSetup& setup = PrintSetup::shared();
    if (!command.pdf.isEmpty()) {
        setup.printer().setOutputFormat(QPrinter::PdfFormat);
        setup.printer().setOutputFileName(command.pdf);
    }
    if (!setup.hasOutput()) {
        complain(QStringLiteral("no printer is available to print %1").arg(command.file));
        return false;
    }
    DocumentWindow* child = frame_->openDocumentFile(command.file);
    if (!child) return false;  // the document has shown why
    const bool printed = setup.printDirect([this] { frame_->onCommand(kCmdFilePrint); });
    if (!printed) complain(QStringLiteral("printing %1 failed").arg(command.file));
    child->close();
    return printed;
}

}  // namespace veltrane
