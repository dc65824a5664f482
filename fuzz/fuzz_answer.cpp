// SPDX-License-Identifier: GPL-3.0-or-later
// The typed-answer conversion against the C library it follows: strtoll on
// the same characters, clamped to 32 bits.

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::int32_t value = platform::AnsiToInt32(text);
    long long expected = std::strtoll(text.c_str(), nullptr, 10);  // stops at the first NUL, as atol does
    if (expected > INT32_MAX) expected = INT32_MAX;
    if (expected < INT32_MIN) expected = INT32_MIN;
    if (value != expected) std::abort();
    return 0;
}
