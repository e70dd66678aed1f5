#pragma once

// The mouse tools as document commands. The view turns the pixels of a click or of a dragged
// band into x values (IDocView::toolSelection) and runs the command; the document does the
// rest, with the same modified mark, undo snapshots, messages and refresh as a menu command.

namespace veltrane {

class CVeltraneDoc;

// Ids of the mouse commands; they stand on no menu.
inline constexpr int kCmdPickPeakAtX = 33001;      // Manual pick peak: a click at x
inline constexpr int kCmdRemovePeaksBand = 33002;  // Manual remove peaks: a band x1..x2
inline constexpr int kCmdCropBand = 33003;         // Crop: a band of more than two points
inline constexpr int kCmdZoomBand = 33004;         // Zoom In (and Crop on a narrower band)

[[nodiscard]] constexpr bool isMouseCommand(int id) {
    return id == kCmdPickPeakAtX || id == kCmdRemovePeaksBand || id == kCmdCropBand ||
           id == kCmdZoomBand;
}

// The command a finished band runs under the tools that are on, or 0 when none takes it:
// manual removal first, then a crop of more than two points, else a zoom.
[[nodiscard]] int bandCommand(const CVeltraneDoc& doc);

}  // namespace veltrane
