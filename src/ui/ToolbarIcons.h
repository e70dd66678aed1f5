#pragma once

#include <QIcon>

namespace veltrane {

// The toolbar glyph of a command (16 by 15 pixels, drawn); an empty icon for a command that
// has no button.
QIcon toolbarIcon(int id);
// The program's icon and the icon of a document window.
QIcon applicationIcon();
QIcon documentIcon();

}  // namespace veltrane
