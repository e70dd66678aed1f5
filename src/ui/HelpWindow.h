#pragma once

// The user manual in a window of its own: the Markdown pages under docs/manual, built into the
// program as resources so that help works from any folder, with the page of the active dialog
// on F1 and a Help button on the messages that point to the manual.

#include <QString>
#include <QWidget>

class QMessageBox;
class QUrl;
class QTextBlock;
class QTextBrowser;

namespace veltrane {

// A place in the manual: a page (file name under docs/manual) and the text of a heading on it
// (empty: the top of the page).
struct HelpTopic {
    QString page;
    QString heading;
};

// The manual's page and heading for a dialog id ("peakDlg"); the contents page for ids the
// manual does not describe.
[[nodiscard]] HelpTopic helpTopicForDialog(const QString& dialogId);
// The page messages lead to when they say "refer to helpfile".
[[nodiscard]] HelpTopic fileFormatsTopic();
// The resource URL of a manual page ("qrc:/manual/formats.md").
[[nodiscard]] QString manualUrl(const QString& page);
// The anchor a heading has on GitHub and in the manual's links ("Pick peaks" -> "pick-peaks").
[[nodiscard]] QString headingSlug(const QString& heading);

class HelpWindow : public QWidget {
    Q_OBJECT

public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // The window Help > Help Topics shows, made on first use.
    static HelpWindow& shared();
    // Shows the window, raised, at the topic.
    static HelpWindow* showTopic(const HelpTopic& topic, QWidget* modalParent = nullptr);

    void open(const HelpTopic& topic);
    // The page shown, as its file name ("commands.md").
    [[nodiscard]] QString currentPage() const;
    // The heading the view was scrolled to by the last open (empty at the top of a page).
    [[nodiscard]] QString currentHeading() const { return heading_; }
    [[nodiscard]] QTextBrowser* browser() const { return browser_; }

    // A link of a page: another page, a heading ("commands.md#pick-peaks"), or the web.
    void followLink(const QUrl& link);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scrollToHeading(const QString& heading);
    void placeHeading(const QTextBlock& block);
    void keepHeadingInPlace();

    QTextBrowser* browser_ = nullptr;
    QString heading_;
    // The view keeps the heading at its top until the person scrolls: every new width lays the
    // page out anew and would move it.
    bool holdHeading_ = false;
};

// Watches the application for F1 while a parameter dialog is active and opens the manual at
// that dialog's page. Installed once by the main window.
void installDialogHelp();

// Gives a message box that says "refer to helpfile" a Help button that opens the file formats
// page; other messages are left as they are. Returns whether the button was added.
bool addManualButton(QMessageBox& box, const QString& text);

}  // namespace veltrane
