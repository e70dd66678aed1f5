#pragma once

// veltrane-cli batch --recipe FILE --output DIR [--jobs N] INPUT...
//
// Runs a recipe on every input as a set of its own (a file is imported as import-file does, a
// project with open, a folder with import-folder), several inputs at once when the memory
// allows it. Relative paths the recipe writes go under DIR, with {name} standing for each
// input's base name. DIR/batch-report.csv lists every input with its outcome; one input that
// fails never stops the others, and the exit status is 1 when any of them failed.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace veltrane::cli {

// `args` are the words after "batch". Per-input lines and the summary go to `err`, the output
// of printing steps to `out` (one block per input, as each input finishes).
int runBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The memory one input's set takes at most while a recipe runs on it, judged from the size of
// what is read: the parsed values with the undo states and the per-spectrum results beside them.
[[nodiscard]] std::uintmax_t estimateRunBytes(std::uintmax_t inputBytes);

// How many inputs may run at once: as many as the processors allow, as long as the largest
// inputs running together fit into half the available memory; at least one.
[[nodiscard]] unsigned batchWorkers(const std::vector<std::uintmax_t>& inputBytes,
                                    std::uintmax_t availableBytes, unsigned processors);

}  // namespace veltrane::cli
