#pragma once

// x-axis tick labels written with a printf format such as "%.1f".

#include <QString>

namespace veltrane {

// True when `format` holds exactly one floating-point conversion (f F e E g G a A, with flags,
// a width and a precision of at most two digits each, optionally the length 'l') and otherwise
// only literal text and "%%". Anything else (%s, %n, %d, '*', a second conversion, 'L') would
// read arguments that are not there, so such formats are refused.
[[nodiscard]] bool isDoubleFormat(const QString& format);

// The label of `value` in a format accepted by isDoubleFormat. A value that rounds to zero is
// written without a minus sign ("-0.0" becomes "0.0").
[[nodiscard]] QString formatTick(const QString& format, double value);

// An intensity tick in few characters: "0", "250", "1.5k", "100k", "2.5M", "1G"; values below
// one as they are ("0.25"). A narrow axis leaves the plot its width.
[[nodiscard]] QString compactTick(double value);

}  // namespace veltrane
