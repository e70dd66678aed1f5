#include "ui/HelpWindow.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

#include "document/CommandRegistry.h"

namespace veltrane {

namespace {

constexpr const char* kContentsPage = "index.md";
constexpr const char* kCommandsPage = "commands.md";

// One dialog id with its place in the manual; plain char pointers let the whole table be
// constexpr. Several ids may share a place, as the five that lead to "Spectra alignment" do.
struct DialogTopic {
    const char* dialogId;
    const char* page;
    const char* heading;
};

// The dialogs whose topic no registration gives (a registered command names the topic of its
// dialog and of the dialogs it shows): one shared by two commands (the x range of Crop from and
// Normalize TIC: F1 knows the dialog, not which command opened it), the spectrum properties (a
// panel's double-click, no command) and the desktop's own dialogs (commands of
// ui/UiCommands.cpp, not registered). The heading texts are those of the manual's pages; a
// test opens each one.
constexpr DialogTopic kDialogTopics[] = {
    {"dlgCrop", kCommandsPage, "Crop from"},
    {"sampProp", kCommandsPage, "Sample properties"},
    {"figureExport", "views.md", "Exporting figures"},
    {"preferences", "views.md", "Preferences"},
};

}  // namespace

HelpTopic helpTopicForDialog(const QString& dialogId) {
    for (const DialogTopic& t : kDialogTopics)
        if (dialogId == QLatin1String(t.dialogId))
            return {QString::fromLatin1(t.page), QString::fromLatin1(t.heading)};
    if (const CommandRegistration* r = commandRegistry().findShownDialog(dialogId.toStdString()))
        return {QString::fromStdString(r->helpPage), QString::fromStdString(r->helpHeading)};
    return {QString::fromLatin1(kContentsPage), {}};
}

HelpTopic fileFormatsTopic() { return {QStringLiteral("formats.md"), {}}; }

QString manualUrl(const QString& page) { return QStringLiteral("qrc:/manual/") + page; }

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("helpWindow"));
    setWindowTitle(QStringLiteral("Veltrane Help"));
    resize(820, 720);
    browser_ = new QTextBrowser(this);
    browser_->setSearchPaths({QStringLiteral(":/manual")});
    // Links are followed here: the Markdown pages name headings as GitHub does ("#pick-peaks"),
    // which the rendered page has no anchors for.
    browser_->setOpenLinks(false);
    connect(browser_, &QTextBrowser::anchorClicked, this, &HelpWindow::followLink);
    // Watched for its resize events: a new width wraps the page anew and moves the heading.
    browser_->viewport()->installEventFilter(this);
    // A long page is laid out bit by bit after a new page or width, and every step moves what
    // lies below it: the heading is put back at the top after each (the scroll bar has its new
    // range by then).
    connect(browser_->document()->documentLayout(),
            &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &HelpWindow::keepHeadingInPlace, Qt::QueuedConnection);
    // Dragging, clicking or turning the wheel on the scroll bar: the person reads elsewhere now.
    connect(browser_->verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this] { holdHeading_ = false; });

    auto* back = new QPushButton(QStringLiteral("Back"), this);
    auto* forward = new QPushButton(QStringLiteral("Forward"), this);
    auto* contents = new QPushButton(QStringLiteral("Contents"), this);
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QWidget::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QWidget::setEnabled);
    connect(contents, &QPushButton::clicked, this, [this] {
        open({QString::fromLatin1(kContentsPage), {}});
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addWidget(contents);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(browser_, 1);
}

HelpWindow& HelpWindow::shared() {
    // The QPointer turns null when the window is deleted, so the test below never sees a dangling
    // pointer.
    static QPointer<HelpWindow> window;
    if (!window) {
        window = new HelpWindow;
        // Closing only hides this window, so the next showTopic() brings back the same one with
        // its Back and Forward history.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        // The window goes with the application, not with whichever window opened it.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, &QObject::deleteLater);
    }
    return *window;
}

HelpWindow* HelpWindow::showTopic(const HelpTopic& topic, QWidget* modalParent) {
    HelpWindow* w = nullptr;
    if (modalParent) {
        // A modal dialog blocks every window but its own children: help for it must be one.
        w = new HelpWindow(modalParent);
        // Each call with a modal parent makes another window, so it deletes itself on closing; one
        // still open goes with the dialog that owns it.
        w->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        w = &shared();
    }
    w->open(topic);
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

void HelpWindow::open(const HelpTopic& topic) {
    const QUrl url(manualUrl(topic.page));
    // A topic on the page already shown only scrolls, without loading the page again.
    if (browser_->source() != url) browser_->setSource(url, QTextDocument::MarkdownResource);
    scrollToHeading(topic.heading);
}

QString HelpWindow::currentPage() const { return browser_->source().fileName(); }

// Lower-cases the text, turns each blank into a hyphen and drops other punctuation. Neighbouring
// hyphens are not merged: "A & B" loses the "&" between its two blanks and gives "a--b".
QString headingSlug(const QString& heading) {
    QString slug;
    for (const QChar c : heading.trimmed().toLower()) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'))
            slug += c;
        else if (c == QLatin1Char(' '))
            slug += QLatin1Char('-');
    }
    return slug;
}

void HelpWindow::followLink(const QUrl& link) {
    // Relative links have no scheme and stay in this window; one with a scheme other than qrc is
    // handed to the desktop.
    if (!link.scheme().isEmpty() && link.scheme() != QLatin1String("qrc")) {
        QDesktopServices::openUrl(link);
        return;
    }
    // On qrc:/manual/index.md the link "views.md" resolves to qrc:/manual/views.md, and a bare
    // "#recipes" keeps index.md as its page.
    const QUrl target = browser_->source().resolved(link);
    const QString page = target.fileName().isEmpty() ? currentPage() : target.fileName();
    // The page is opened at its top first, because its headings can only be searched once it is
    // loaded. A fragment that matches no heading leaves the view there.
    open({page, {}});
    if (!link.fragment().isEmpty()) {
        for (QTextBlock b = browser_->document()->begin(); b.isValid(); b = b.next()) {
            if (b.blockFormat().headingLevel() > 0 && headingSlug(b.text()) == link.fragment()) {
                // Hands over the heading's text and not the fragment, since scrollToHeading()
                // compares texts, not slugs.
                scrollToHeading(b.text().trimmed());
                break;
            }
        }
    }
}

// Only blocks with a heading level are compared, so the same words in running text do not match.
// For an empty or unknown heading heading_ stays empty, nothing is held and the view goes to the
// top.
void HelpWindow::scrollToHeading(const QString& heading) {
    heading_.clear();
    QTextCursor top(browser_->document());
    if (!heading.isEmpty()) {
        for (QTextBlock b = browser_->document()->begin(); b.isValid(); b = b.next()) {
            if (b.blockFormat().headingLevel() > 0 && b.text().trimmed() == heading) {
                top = QTextCursor(b);
                heading_ = heading;
                break;
            }
        }
    }
    // Comes before placeHeading(), because setting the cursor may itself scroll the view just far
    // enough to show it.
    browser_->setTextCursor(top);
    holdHeading_ = !heading_.isEmpty();
    placeHeading(top.block());
}

void HelpWindow::placeHeading(const QTextBlock& block) {
    // The heading goes to the top of the view, not just somewhere into sight.
    const QRectF place = browser_->document()->documentLayout()->blockBoundingRect(block);
    // The scroll bar limits the value to its range, so a heading near the end of a page may stay
    // below the top. setValue() does not emit actionTriggered, so this does not end the hold.
    browser_->verticalScrollBar()->setValue(static_cast<int>(place.top()));
}

void HelpWindow::keepHeadingInPlace() {
    if (!holdHeading_) return;
    // The heading is looked up anew by its text each time. On another page reached with Back it
    // may be absent, and the scroll position is then left alone.
    for (QTextBlock b = browser_->document()->begin(); b.isValid(); b = b.next()) {
        if (b.blockFormat().headingLevel() > 0 && b.text().trimmed() == heading_) {
            placeHeading(b);
            return;
        }
    }
}

bool HelpWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == browser_->viewport() && event->type() == QEvent::Resize && holdHeading_) {
        // After the browser has laid the page out for its new size.
        QMetaObject::invokeMethod(this, &HelpWindow::keepHeadingInPlace, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

// Sits on the application, so no dialog has to install anything. Returning true consumes the press
// at the first widget that matches, so one press opens one help window.
class DialogHelpFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
        // Null when the active window is no dialog, and F1 then passes on untouched. A message box
        // is a dialog too; with an id outside the table it gets the contents page.
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeWindow());
        // Only the dialog's own keys: the same press reaches the filter once per widget.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!dialog || !widget || widget->window() != dialog) return false;
        HelpWindow::showTopic(helpTopicForDialog(dialog->objectName()), dialog);
        return true;
    }
};

}  // namespace

void installDialogHelp() {
    static QPointer<DialogHelpFilter> filter;
    // A second filter is never added while the first lives, so repeated calls do nothing.
    if (filter) return;
    filter = new DialogHelpFilter(qApp);
    qApp->installEventFilter(filter);
}

bool addManualButton(QMessageBox& box, const QString& text) {
    if (!text.contains(QLatin1String("refer to helpfile"), Qt::CaseInsensitive)) return false;
    QPushButton* help = box.addButton(QMessageBox::Help);
    help->setObjectName(QStringLiteral("manual"));
    // Help would close the box; the manual opens beside it and the box stays until OK.
    help->disconnect();
    // The box is also the context object: the connection ends with it, so the captured reference
    // is not used after the box is gone.
    QObject::connect(help, &QPushButton::clicked, &box,
                     [&box] { HelpWindow::showTopic(fileFormatsTopic(), &box); });
    return true;
}

}  // namespace veltrane
