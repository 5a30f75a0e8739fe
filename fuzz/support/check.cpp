/*
 * Reports the failed check on standard error, flushes it, then aborts.
 */
#include "check.hpp"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

void fail(std::string_view what) {
    std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace fuzz
