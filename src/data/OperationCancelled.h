#pragma once

namespace veltrane {

// Thrown by a progress bar's step when the person asked to cancel the operation it shows. The
// command that ran the operation ends without a message and leaves the data as before it.
struct OperationCancelled {};

}  // namespace veltrane
