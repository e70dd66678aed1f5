/*
 * Holds one flag per spectrum position in a child object of the view, so the flags live exactly as
 * long as the view. Every change passes through setHidden, which first fits the flags to the given
 * count and emits changed() only when a flag really flips.
 */
#include "ui/SpectrumVisibility.h"

#include "ui/PanelsView.h"

namespace veltrane {

SpectrumVisibility& SpectrumVisibility::of(PanelsView& view) {
    auto* v = view.findChild<SpectrumVisibility*>(QString(), Qt::FindDirectChildrenOnly);
    if (!v) v = new SpectrumVisibility(&view);
    return *v;
}

// A position without a flag counts as visible.
bool SpectrumVisibility::isHidden(int position) const {
    return position >= 0 && position < static_cast<int>(hidden_.size()) &&
           hidden_[static_cast<std::size_t>(position)] != 0;
}

void SpectrumVisibility::setHidden(int position, bool hidden, int count) {
    (void)hiddenFlags(count);
    if (position < 0 || position >= count) return;
    if ((hidden_[static_cast<std::size_t>(position)] != 0) == hidden) return;
    hidden_[static_cast<std::size_t>(position)] = hidden ? 1 : 0;
    emit changed();
}

const std::vector<char>& SpectrumVisibility::hiddenFlags(int count) {
    if (static_cast<int>(hidden_.size()) != count)
        hidden_.assign(static_cast<std::size_t>(count), 0);
    return hidden_;
}

}  // namespace veltrane
