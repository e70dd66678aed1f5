#include "document/ParamDialog.h"

#include <cstdio>

namespace veltrane {

namespace {

std::string shortest(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

}  // namespace

std::string rangeMessage(double low, double high) {
    return "Enter a number between " + shortest(low) + " and " + shortest(high) + ".";
}

std::string rangeMessage(int low, int high) {
    return "Enter an integer between " + std::to_string(low) + " and " + std::to_string(high) + ".";
}

std::string checkRange(double value, double low, double high) {
    // Written so that NaN fails as well.
    if (value >= low && value <= high) return {};
    return rangeMessage(low, high);
}

std::string checkRange(int value, int low, int high) {
    if (value >= low && value <= high) return {};
    return rangeMessage(low, high);
}

}  // namespace veltrane
