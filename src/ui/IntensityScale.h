#pragma once

// The scales the graphs may show intensities in (see IntensityDisplay.h); on its own so that a
// figure's description can name one without the plotting library.

namespace veltrane {

enum class IntensityScale { Linear, SquareRoot, Log };

}  // namespace veltrane
