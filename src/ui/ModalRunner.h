#pragma once

// Where a modal window runs: exec() for the person, or a stand-in given the built window that
// reads it, presses its buttons and returns the dialog's result (a test plays the person this
// way, at the moment the window would show, with no timer guessing when it is up).

#include <QDialog>
#include <functional>

namespace veltrane {

using ModalRunner = std::function<int(QDialog&)>;

inline int runModal(const ModalRunner& runner, QDialog& dialog) {
    return runner ? runner(dialog) : dialog.exec();
}

}  // namespace veltrane
