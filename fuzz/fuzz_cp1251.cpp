// SPDX-License-Identifier: GPL-3.0-or-later
// Windows-1251 text: every byte string survives the trip through Unicode,
// and any Unicode text becomes a byte string that does too.

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const QString unicode = platform::ToUnicode(bytes);
    if (static_cast<std::size_t>(unicode.size()) != bytes.size()) std::abort();
    if (platform::FromUnicode(unicode) != bytes) std::abort();

    // The same bytes read as UTF-16 text of the user's.
    const QString typed(reinterpret_cast<const QChar*>(data), static_cast<qsizetype>(size / 2));
    const std::string ansi = platform::FromUnicode(typed);
    if (platform::FromUnicode(platform::ToUnicode(ansi)) != ansi) std::abort();
    if (ansi.size() > static_cast<std::size_t>(typed.size())) std::abort();
    (void)platform::FromUtf8(bytes);
    return 0;
}
