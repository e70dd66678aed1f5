#pragma once

// Commands of the desktop program that act on its windows rather than on a document's data:
// Export Figure..., View As > Heat map, the Spectra dock, Preferences... They sit in the menus
// and the toolbar beside the document's commands, and the main window routes them here.

#include <QString>
#include <span>

namespace veltrane {

class DocumentWindow;
class MainWindow;

inline constexpr int kCmdExportFigure = 32960;
inline constexpr int kCmdViewHeatMap = 32961;
inline constexpr int kCmdViewSpectra = 32962;
inline constexpr int kCmdPreferences = 32963;
inline constexpr int kCmdViewHistory = 32964;
// View > Intensity scale: how the graphs show intensities (the data stay as they are).
inline constexpr int kCmdIntensityLinear = 32965;
inline constexpr int kCmdIntensitySqrt = 32966;
inline constexpr int kCmdIntensityLog = 32967;

struct UiCommand {
    int id;
    const char* text;
    const char* prompt;
    const char* tooltip;
};

[[nodiscard]] std::span<const UiCommand> uiCommands();
[[nodiscard]] bool isUiCommand(int id);

// The main window's dock, read-out and key handlers, and its saved layout.
void installUiExtras(MainWindow& frame);
// Runs a command of this file.
void runUiCommand(MainWindow& frame, int id);
// Around every command the document runs: the heat map gives way to the other view modes and
// follows changed data; the dock follows the spectra.
void beforeDocumentCommand(MainWindow& frame, int id);
void afterDocumentCommand(MainWindow& frame);
// Check marks of this file's commands (and of the view modes while the heat map is shown).
void refreshUiCommandStates(MainWindow& frame);
// Called when the main window closes: its layout is kept for the next run.
void saveUiLayout(MainWindow& frame);

// Export Figure... for the active window, starting from one of its panels (a position, -1 the
// average, kCombinedGraph from the menu).
void exportFigureFrom(MainWindow& frame, int panel);

// The combined graph in the program's look: palette colours, the average drawn distinctly,
// a legend, axis titles, and the spectra hidden in the dock left out.
void decorateCombinedGraph(DocumentWindow& child);

}  // namespace veltrane
