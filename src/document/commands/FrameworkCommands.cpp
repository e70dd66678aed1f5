// The commands the desktop framework serves: New, Close, Print Setup, the recent files, Exit, the toolbar
// and status bar switches, the Window menu and help. The document only lists them (a menu text,
// a prompt, a place); the shell runs them whether or not a document window is open.

#include "document/CommandIds.h"
#include "document/CommandRegistry.h"

namespace veltrane {

// Fills the registry with one descriptive record per command, grouped as the File, View, Window
// and Help menus. Each record sets framework and worksOnEmpty and gives no handler or step, so
// nothing here says how a command runs. Places are relative: a record names a popup, or another
// command's id to stand before or after, and some of those ids are added outside this function.
// The designated initializers must keep the order in which the fields are declared, or the code
// does not compile.
void registerFrameworkCommands(CommandRegistry& r) {
    // New claims the first place twice, in the File menu and on the toolbar, so its place depends
    // on no other command's id.
    r.add({.id = kCmdFileNew,
           .text = "&New",
           .menu = {.popup = "&File", .first = true},
           .prompt = "Create a new document",
           .tooltip = "New",
           .toolbar = {.first = true},
           .keys = {"Ctrl+N"},
           .worksOnEmpty = true,
           .framework = true,
           .withoutDocument = true});
    // Without a document it closes the File menu's last group, with Exit.
    r.add({.id = kCmdFileClose,
           .text = "&Close",
           .menu = {.after = kCmdFileOpen},
           .prompt = "Close the active document",
           .tooltip = "Close",
           .worksOnEmpty = true,
           .framework = true,
           .withoutDocument = true,
           .placeWithoutDocument = {.before = kCmdAppExit}});
    // Placed by the id of Print, which is not added in this function; the ampersand makes r, not
    // P, the access key.
    r.add({.id = kCmdPrintSetup,
           .text = "P&rint Setup...",
           .menu = {.after = kCmdFilePrint},
           .prompt = "Change the printer and printing options",
           .tooltip = "Print Setup",
           .worksOnEmpty = true,
           .framework = true,
           .withoutDocument = true});
    // The list of recent files stands in its place; each entry's tip is its path.
    r.add({.id = kCmdRecentFile,
           .text = "Recent File",
           .menu = {.before = kCmdAppExit, .separatorBefore = true, .separatorAfter = true},
           .prompt = "Open this document",
           .worksOnEmpty = true,
           .framework = true,
           .withoutDocument = true});
    // Close (without a document) and the recent files both name this id as the one they stand
    // before, although they are added earlier. An anchor may therefore be registered after the
    // command that refers to it.
    r.add({.id = kCmdAppExit,
           .text = "E&xit",
           .menu = {.popup = "&File"},
           .prompt = "Quit the application; prompts to save documents",
           .tooltip = "Exit",
           .worksOnEmpty = true,
           .framework = true,
           .withoutDocument = true});

    // frameworkCheck is set only for the two bar switches, the entries here that show or hide
    // something and so have an on or off state.
    r.add({.id = kCmdViewToolbar,
           .text = "&Toolbar",
           .menu = {.popup = "&View", .first = true},
           .prompt = "Show or hide the toolbar",
           .tooltip = "Toggle ToolBar",
           .worksOnEmpty = true,
           .framework = true,
           .frameworkCheck = true,
           .withoutDocument = true});
    // Anchored to the toolbar switch, so it follows that entry if the latter is moved.
    r.add({.id = kCmdViewStatusBar,
           .text = "&Status Bar",
           .menu = {.after = kCmdViewToolbar},
           .prompt = "Show or hide the status bar",
           .tooltip = "Toggle StatusBar",
           .worksOnEmpty = true,
           .framework = true,
           .frameworkCheck = true,
           .withoutDocument = true});

    // The four Window entries leave withoutDocument unset, unlike the File and View entries above.
    r.add({.id = kCmdWindowNew,
           .text = "&New Window",
           .menu = {.popup = "&Window"},
           .prompt = "Open another window for the active document",
           .tooltip = "New Window",
           .worksOnEmpty = true,
           .framework = true});
    // Like its neighbours it names only the popup, so the sequence of these add calls is the only
    // order given among them.
    r.add({.id = kCmdWindowCascade,
           .text = "&Cascade",
           .menu = {.popup = "&Window"},
           .prompt = "Arrange windows so they overlap",
           .tooltip = "Cascade Windows",
           .worksOnEmpty = true,
           .framework = true});
    r.add({.id = kCmdWindowTile,
           .text = "&Tile",
           .menu = {.popup = "&Window"},
           .prompt = "Arrange windows as non-overlapping tiles",
           .tooltip = "Tile Windows",
           .worksOnEmpty = true,
           .framework = true});
    // The access keys N, C, T and A are distinct within these four; a new Window entry needs a
    // letter of its own.
    r.add({.id = kCmdWindowArrange,
           .text = "&Arrange Icons",
           .menu = {.popup = "&Window"},
           .prompt = "Arrange icons at the bottom of the window",
           .tooltip = "Arrange Icons",
           .worksOnEmpty = true,
           .framework = true});

    // The separator after this entry divides it from About, which names only the popup.
    r.add({.id = kCmdHelpTopics,
           .text = "&Help Topics",
           .menu = {.popup = "&Help", .separatorAfter = true},
           .prompt = "List Help topics",
           .tooltip = "Help Topics",
           .worksOnEmpty = true,
           .framework = true,
           .withoutDocument = true});
    // The toolbar ends with About and the pointer for help on what is clicked next.
    r.add({.id = kCmdAppAbout,
           .text = "&About Veltrane...",
           .menu = {.popup = "&Help"},
           .prompt = "Display program information, version number and copyright",
           .tooltip = "About",
           .toolbar = {.after = kCmdGenerateAverage, .separatorBefore = true},
           .worksOnEmpty = true,
           .framework = true,
           .withoutDocument = true});
    // With no text and no menu place, this is reached by its button or Shift+F1. Its button hangs
    // on About, which in turn hangs on kCmdGenerateAverage, so moving either one moves it too.
    r.add({.id = kCmdContextHelp,
           .prompt = "Display help for clicked on buttons, menus and windows",
           .tooltip = "Help",
           .toolbar = {.after = kCmdAppAbout},
           .keys = {"Shift+F1"},
           .worksOnEmpty = true,
           .framework = true});
    // F1 is the only way in that this record gives: it has no text, menu or toolbar place. It
    // shares the tooltip "Help" with the command above, so tell the two apart by id or key.
    r.add({.id = kCmdHelp,
           .prompt = "Display help for current task or command",
           .tooltip = "Help",
           .keys = {"F1"},
           .worksOnEmpty = true,
           .framework = true});
}

}  // namespace veltrane
