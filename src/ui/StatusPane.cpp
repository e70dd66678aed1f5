/*
 * Every function looks the label up afresh among the bar's direct children and falls back to the
 * bar itself when there is none, so callers need not know which kind of bar they hold.
 */
#include "ui/StatusPane.h"

#include <QLabel>
#include <QStatusBar>

namespace veltrane {

namespace {
QLabel* messagePane(const QStatusBar& bar) {
    return bar.findChild<QLabel*>(QLatin1String(kMessagePaneName), Qt::FindDirectChildrenOnly);
}
}  // namespace

QString statusPaneText(const QStatusBar& bar) {
    if (const QLabel* pane = messagePane(bar)) return pane->text();
    return bar.currentMessage();
}

void setStatusPaneText(QStatusBar& bar, const QString& text) {
    if (QLabel* pane = messagePane(bar)) {
        pane->setText(text);
        return;
    }
    bar.showMessage(text);
}

QRect statusPaneRect(const QStatusBar& bar) {
    // A hidden label is passed over too.
    if (const QLabel* pane = messagePane(bar); pane && pane->isVisible()) return pane->geometry();
    return bar.contentsRect();
}

}  // namespace veltrane
