// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own text: 8-bit Windows-1251 strings, and the runtime
// conversions between numbers and text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class QString;

namespace platform {

// An 8-bit string in the Windows-1251 code page.
using AnsiString = std::string;

// Text that keeps every character as typed, also those that Windows-1251
// lacks (Tatar, Bashkir, Kazakh letters): UTF-16.  The pupil's own texts
// are held this way.
using UnicodeString = std::u16string;

// Windows-1251 bytes to Unicode and back; a character that Windows-1251
// cannot hold becomes '?'.
QString ToUnicode(const AnsiString& text);
AnsiString FromUnicode(const QString& text);

// UTF-8 (as the source files are written) to Windows-1251.
AnsiString FromUtf8(const char* text, std::size_t length);
AnsiString FromUtf8(const std::string& text);
std::string ToUtf8(const AnsiString& text);

// A pupil's text as UTF-8, and the texts of the program joined to it.
std::string ToUtf8(const UnicodeString& text);
UnicodeString UnicodeFromUtf8(const std::string& text);
UnicodeString ToUnicodeString(const AnsiString& text);
QString ToQString(const UnicodeString& text);
UnicodeString FromQString(const QString& text);

// Whether `bytes` are valid UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF) holding at least one byte above 127: such a file is read
// as UTF-8.  Every other file is read as Windows-1251, for which a Russian
// text is practically never valid UTF-8.
bool IsUtf8Text(std::string_view bytes);

// Decimal digits, a leading "-" for negative values, no grouping.
AnsiString IntToStr(std::int64_t value);

// General format with at most 15 significant digits, trailing zeros dropped,
// no separator for whole values, the user's decimal separator.
AnsiString FloatToStr(long double value);

// The decimal separator of the user's regional settings.  Read from the
// system locale when the application starts; tests may set it.
char DecimalSeparator();
void SetDecimalSeparator(char separator);
char SystemDecimalSeparator();

// The C library's atol rules: optional leading white space, an optional
// sign, then decimal digits up to the first other character; 0 when no digit
// follows.  A number outside the 32-bit range saturates.
std::int32_t AnsiToInt32(const AnsiString& text);

namespace literals {
// "Вопрос № "_a is the Windows-1251 text of a UTF-8 literal.
inline AnsiString operator""_a(const char* text, std::size_t length) { return FromUtf8(text, length); }
}  // namespace literals

}  // namespace platform
