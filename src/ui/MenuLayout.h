#pragma once

// Where every command sits: the two menu bars (no document open, document window), the toolbar,
// the accelerator keys, and the status-bar prompt and tooltip of each command, all from the
// command registrations (document/CommandRegistry.h) around the pop-ups and the desktop's own
// items kept here. The bar without a document is the document bar with only the commands that
// need none. The menu texts themselves come from the document's command table.

#include <QKeySequence>
#include <QList>
#include <QString>
#include <span>

namespace veltrane {

// One line of a menu bar: a pop-up with its text, a command (its action carries the command
// table's text), a separator, the place of the recent-file list, or the end of a pop-up.
struct MenuLine {
    enum Kind { Popup, Item, Separator, RecentFiles, EndPopup };
    Kind kind;
    int id = 0;
    const char* text = "";
};

// The menu bar shown while no document window is open.
std::span<const MenuLine> emptyMenuLayout();
// The menu bar of a document window.
std::span<const MenuLine> documentMenuLayout();

// The toolbar's buttons in order; 0 marks a separator.
std::span<const int> toolbarLayout();

// The keys of a command, first one shown in the menu.
QList<QKeySequence> commandKeys(int id);

// The status-bar prompt and the tooltip of a command; both empty for a command without text.
struct CommandPrompt {
    QString prompt;
    QString tooltip;
};
CommandPrompt commandPrompt(int id);

}  // namespace veltrane
