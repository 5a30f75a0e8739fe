#pragma once
// What a target does when it finds a fault: it says which check failed and aborts, so that
// libFuzzer keeps the input as a crash and a corpus run fails.
#include <string_view>

namespace fuzz {

[[noreturn]] void fail(std::string_view what);

inline void require(bool ok, std::string_view what) {
    if (!ok) fail(what);
}

}  // namespace fuzz
