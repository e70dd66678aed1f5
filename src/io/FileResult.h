#pragma once

namespace veltrane {

// What a file operation came to: `code` is the operation's own result (the values each function
// documents), `osError` the operating system's reason (an errno value) for the step that failed,
// or 0 when the system reported nothing (the fault lay in the data). The reason is kept at the
// moment of failure because trying the file again later need not fail the same way: a full disk
// or a failing device still lets a new file be opened.
struct FileResult {
    int code = 0;
    int osError = 0;
    constexpr FileResult(int result = 0, int error = 0) : code(result), osError(error) {}
    // Callers compare results with the codes, as they did when the functions returned int.
    constexpr operator int() const { return code; }
};

}  // namespace veltrane
