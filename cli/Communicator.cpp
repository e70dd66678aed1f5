/*
 * Supplies the single-process communicator when VELTRANE_WITH_MPI is not defined.
 */
#include "Communicator.h"

namespace veltrane::cli {

#ifndef VELTRANE_WITH_MPI
std::unique_ptr<Communicator> makeCommunicator() { return std::make_unique<SerialCommunicator>(); }
#endif

}  // namespace veltrane::cli
