#pragma once

// The message pane (the first pane) of the main window's status bar: a label that the progress
// bar shares with the menu prompts. A status bar without that label (a bare one) uses its own
// message area instead.

#include <QRect>
#include <QString>

class QStatusBar;

namespace veltrane {

inline constexpr const char* kIdlePrompt = "For Help, press F1";
inline constexpr const char* kMessagePaneName = "messagePane";

QString statusPaneText(const QStatusBar& bar);
void setStatusPaneText(QStatusBar& bar, const QString& text);
// The pane's rectangle in the status bar's coordinates.
QRect statusPaneRect(const QStatusBar& bar);

}  // namespace veltrane
