#pragma once

#include <cstdint>

namespace veltrane {

// One peak of a spectrum. Peak i of every spectrum belongs to peak i of the average, so the
// lists run parallel. The model fields stay zero until the peak has been fitted.
struct Peak {
    double x = 0.0;          // x value of the peak's data point
    double height = 0.0;     // intensity at `index`
    std::int32_t index = 0;  // data-point index into the spectrum
    std::int32_t modelType = 0;
    bool modelled = false;
    double amplitude = 0.0;
    double centre = 0.0;
    double width = 0.0;
    double shape = 0.0;
    double fitError = 0.0;
    std::int32_t leftExtent = 0;
    std::int32_t rightExtent = 0;
    std::int32_t ordinal = 0;
    double footHeight = 0.0;
};

}  // namespace veltrane
