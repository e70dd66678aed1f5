#pragma once

class QWidget;

namespace veltrane {

// The "About Veltrane" box, shown modally.
void showAboutBox(QWidget* parent);

}  // namespace veltrane
