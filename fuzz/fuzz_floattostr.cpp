// SPDX-License-Identifier: GPL-3.0-or-later
// FloatToStr: for every float and double, the text reads back as the value
// rounded to 15 significant digits, under either separator, with no exponent
// for magnitudes from 0.00001 up to 10^15.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/text.h"

namespace {

// Formats the value under the comma first and the point second. That order leaves the point set,
// and the text made with it is the one strtod reads back below.
void Check(double value) {
    platform::SetDecimalSeparator(',');
    const std::string comma = platform::FloatToStr(value);
    platform::SetDecimalSeparator('.');
    const std::string point = platform::FloatToStr(value);
    std::string swapped = comma;
    for (char& c : swapped)
        if (c == ',') c = '.';
    if (swapped != point) std::abort();
    if (std::isnan(value)) {
        if (point != "NAN") std::abort();
        return;
    }
    if (std::isinf(value)) {
        if (point != (value < 0 ? "-INF" : "INF")) std::abort();
        return;
    }
    char rounded[64];
    // One digit before the point and 14 after make 15 significant digits: the float 0.1 widened to
    // double gives 1.00000001490116e-01.
    std::snprintf(rounded, sizeof rounded, "%.14e", value);
    if (std::strtod(point.c_str(), nullptr) != std::strtod(rounded, nullptr)) std::abort();
    const double magnitude = std::fabs(value);
    // The rounded value is tested against 1e15 too: 999999999999999.875 lies below it but rounds
    // up to 1.00000000000000e+15, where an exponent is allowed.
    const bool plain = magnitude == 0 || (magnitude >= 0.00001 && std::strtod(rounded, nullptr) < 1e15 && magnitude < 1e15);
    if (plain && point.find('E') != std::string::npos) std::abort();
    if (!point.empty() && point.back() == '.') std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= sizeof(float)) {
        float f;
        // Copied, because the input bytes need not be aligned for a float.
        std::memcpy(&f, data, sizeof f);
        Check(f);
    }
    if (size >= sizeof(double)) {
        double d;
        std::memcpy(&d, data, sizeof d);
        Check(d);
    }
    return 0;
}
