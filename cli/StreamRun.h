#pragma once

// veltrane-cli run --recipe FILE --stream [--block N] [--temp DIR] INPUT...
//
// Runs a recipe over inputs larger than memory: the spectra are read block by block (at most N
// spectra to a block, part of a file or across files, read from a cache of each input made
// once), each block runs the recipe's steps as a small
// document of its own, through the same commands as an ordinary run, and is dropped. Steps that
// need a small result over every spectrum (the TIC target, the average) cost one more pass over
// the inputs each; steps that need every spectrum at once are refused before anything runs.
// Tables get one column per spectrum from each block, joined in input order at the end and
// moved into place in one rename, so a failed run leaves no table that looks complete.
//
// Under mpirun (an MPI build) each rank takes a contiguous share of all the inputs' spectra
// (of a single input too). The inputs the ranks cannot divide evenly as whole files (a single
// input, say) are converted by all ranks together: each parses its share of a table's lines and
// writes them into every rank's part of the table's cache; the TIC
// means are gathered, the mean spectrum is summed in a hand-over from rank to rank (so the sum
// is added in exactly the order of one process), and rank 0 joins the tables. The outputs are
// the same bytes whatever the number of ranks or the block size, and the same as
// `import-file INPUT1 import-file INPUT2 ... --recipe FILE` when the whole set fits.

#include <iosfwd>
#include <string>
#include <vector>

#include "Communicator.h"

namespace veltrane::cli {

// `args` are the words after "run".
int runStreamed(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                Communicator& comm);

// Joins the parts of a table with one row per spectrum, written by `blocks` blocks in run
// order, into `path`: the header once (every part's must be the same), then every part's rows.
// False with `error` set when a block's part is missing, the headers differ or a file fails.
bool joinRowParts(const std::vector<std::string>& parts, std::size_t blocks,
                  const std::string& path, std::string& error);

// Joins tables that hold the same rows for consecutive columns of one table (the first cell of
// each row is the row's key, the same in every part) into `path`, through a temporary file
// renamed at the end. False with `error` set when the parts do not match or a file fails.
bool joinColumnParts(const std::vector<std::string>& parts, const std::string& path,
                     std::string& error);

}  // namespace veltrane::cli
