#pragma once

// The progress bar of long operations, drawn in the first pane of the main window's status bar
// to the right of its caption.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <vector>

#include "data/Progress.h"

class QAbstractButton;
class QProgressBar;
class QStatusBar;

namespace veltrane {

class StatusProgressBar : public QObject, public IProgressBar {
    Q_OBJECT
public:
    // Without a status bar nothing is shown and every call does nothing.
    explicit StatusProgressBar(QStatusBar* statusBar);
    ~StatusProgressBar() override;
    StatusProgressBar(const StatusProgressBar&) = delete;
    StatusProgressBar& operator=(const StatusProgressBar&) = delete;

    void create(const std::string& caption, int range) override;
    // Advances by one and lets pending paint events through; user input waits, except the
    // Cancel button and Esc. After either, the next step throws OperationCancelled, unless the
    // bar shown is a redraw of the view's panels ("Drawing ..."), which always finishes: the
    // request then waits for the next step of the operation around it.
    void step() override;
    void setCaption(const std::string& text) override;
    // Hides the bar and puts the idle prompt back into the pane.
    void clear() override;

    // The share of the pane's width (after the caption) the bar takes, in percent.
    static constexpr int kSharePercent = 20;

    // Where the bar sits for a pane rectangle, a caption width and a space width (pixels):
    // right of the caption plus four spaces, 20 % of what is left, a tenth of the height off
    // the top and the bottom.
    static QRect barRect(const QRect& pane, int captionWidth, int spaceWidth);

    [[nodiscard]] QProgressBar* bar() const;
    [[nodiscard]] QAbstractButton* cancelButton() const;
    // What the Cancel button and Esc do: the operation stops at its next step.
    void requestCancel() { cancelRequested_ = true; }
    [[nodiscard]] QString caption() const { return caption_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layout();

    // One entry per create that has not been cleared yet; the last one is shown.
    struct Level {
        QString caption;
        int range = 0;
        int value = 0;
    };

    QPointer<QStatusBar> statusBar_;
    QPointer<QProgressBar> bar_;
    QPointer<QAbstractButton> cancel_;
    bool cancelRequested_ = false;
    bool inStep_ = false;  // pending events are being handled inside a step
    // While a bar is shown, input other than to the Cancel button waits; Esc cancels.
    bool filterInput(QObject* watched, QEvent* event);
    std::vector<Level> levels_;
    QString caption_;
    QString savedText_;
    QRect lastRect_;
    QElapsedTimer sinceRepaint_;
};

}  // namespace veltrane
