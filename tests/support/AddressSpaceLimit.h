#pragma once

// Caps the address space of the calling process (meant for a forked child that runs one hostile
// input): a run that needs more than the cap dies of it instead of taking the machine.
// AddressSanitizer reserves terabytes of shadow address space at start, so in the sanitizer
// tree the cap is left off; the optimised tree checks the bound, both trees check the outcome.

#include <sys/resource.h>

namespace veltrane::testing {

inline void limitAddressSpace(rlim_t bytes) {
#ifndef __SANITIZE_ADDRESS__
    const rlimit cap{bytes, bytes};
    ::setrlimit(RLIMIT_AS, &cap);
#else
    (void)bytes;
#endif
}

}  // namespace veltrane::testing
