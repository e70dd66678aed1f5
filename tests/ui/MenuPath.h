#pragma once

// Finds a pop-up of a menu bar by the texts a person reads along the way ("File", "Import"),
// with or without their '&' marks; null when one of them is missing.

#include <QAction>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QString>
#include <QStringList>

namespace veltrane::test {

inline QMenu* subMenu(const QList<QAction*>& actions, QString title) {
    title.remove(QLatin1Char('&'));
    for (QAction* a : actions)
        if (a->menu() && a->text().remove(QLatin1Char('&')) == title) return a->menu();
    return nullptr;
}

inline QMenu* menuAt(const QMenuBar* bar, const QStringList& path) {
    QList<QAction*> actions = bar->actions();
    QMenu* menu = nullptr;
    for (const QString& title : path) {
        menu = subMenu(actions, title);
        if (!menu) return nullptr;
        actions = menu->actions();
    }
    return menu;
}

}  // namespace veltrane::test
