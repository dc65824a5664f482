// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text.h"

#include <QLocale>
#include <QString>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace platform {
namespace {

// Code points of the bytes 0x80 to 0xFF.  0x98 has no character of its own
// and stands for U+0098, so that every byte survives a round trip.
constexpr std::array<char16_t, 128> kUpperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B,
    0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C,
    0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC,
    0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A,
    0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429,
    0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438,
    0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// The byte is the place in the table plus 0x80: U+0410 stands at index 64 and gives 0xC0. A
// character found nowhere in the table gives '?'.
char ByteOf(char32_t codePoint) {
    if (codePoint < 0x80) return static_cast<char>(codePoint);
    for (std::size_t i = 0; i < kUpperHalf.size(); ++i)
        if (kUpperHalf[i] == codePoint) return static_cast<char>(0x80 + i);
    return '?';
}

// One value for the whole process, without a lock; it stays '.' until SetDecimalSeparator is
// called.
char gDecimalSeparator = '.';

}  // namespace

QString ToUnicode(const AnsiString& text) {
    QString result;
    result.reserve(static_cast<qsizetype>(text.size()));
    // The loop variable must be unsigned: with a signed char, bytes from 0x80 up would be
    // negative, pass the first test and never reach the table.
    for (unsigned char byte : text) result.append(QChar(byte < 0x80 ? char16_t(byte) : kUpperHalf[byte - 0x80]));
    return result;
}

AnsiString FromUnicode(const QString& text) {
    AnsiString result;
    result.reserve(static_cast<std::size_t>(text.size()));
    // toUcs4 joins surrogate pairs, so a character beyond U+FFFF becomes one '?' and not two.
    for (char32_t codePoint : text.toUcs4()) result.push_back(ByteOf(codePoint));
    return result;
}

AnsiString FromUtf8(const char* text, std::size_t length) {
    // Qt turns malformed UTF-8 into U+FFFD, which the table lacks, so it ends as '?'.
    return FromUnicode(QString::fromUtf8(text, static_cast<qsizetype>(length)));
}

AnsiString FromUtf8(const std::string& text) { return FromUtf8(text.data(), text.size()); }

std::string ToUtf8(const AnsiString& text) { return ToUnicode(text).toStdString(); }

// This and UnicodeFromUtf8 go directly between UTF-16 and UTF-8. A detour through AnsiString would
// lose the letters that Windows-1251 lacks.
std::string ToUtf8(const UnicodeString& text) { return ToQString(text).toStdString(); }
UnicodeString UnicodeFromUtf8(const std::string& text) { return QString::fromStdString(text).toStdU16String(); }
UnicodeString ToUnicodeString(const AnsiString& text) { return FromQString(ToUnicode(text)); }
QString ToQString(const UnicodeString& text) { return QString::fromStdU16String(text); }
UnicodeString FromQString(const QString& text) { return text.toStdU16String(); }

bool IsUtf8Text(std::string_view bytes) {
    bool high = false;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        high = true;
        std::size_t length = 0;
        char32_t code = 0;
        char32_t least = 0;
        // Leads 0xC0 and 0xC1 could only begin overlong forms of ASCII, so the range starts at
        // 0xC2. `least` is the smallest code point that needs this length.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, code = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, code = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, code = lead & 0x07, least = 0x10000;
        } else {
            return false;  // a continuation byte first, an overlong lead, or beyond Unicode
        }
        // A sequence cut off by the end of the text is invalid; this test also keeps the loop
        // below within the bytes.
        if (bytes.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: for D0 9F the lead leaves 0x10, and 0x10 << 6
            // | 0x1F gives U+041F.
            code = (code << 6) | (next & 0x3F);
        }
        // Catches what the lead byte alone does not show: E0 80 80 is overlong (0 is below 0x800),
        // ED A0 80 is the surrogate U+D800, and F4 90 80 80 lies above U+10FFFF.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    // Pure ASCII ends here as false, which does no harm, since both encodings read it alike.
    return high;
}

AnsiString IntToStr(std::int64_t value) { return std::to_string(value); }

AnsiString FloatToStr(long double value) {
    const double v = static_cast<double>(value);
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    // Negative zero compares equal to 0 and so loses its sign here.
    if (v == 0) return "0";

    // Fifteen significant digits, rounded once, then laid out by hand.
    char buffer[64];
    // One digit before the point and 14 after it make fifteen. 0.1 + 0.2 gives
    // 3.00000000000000e-01, later trimmed to the digit 3 with exponent -1, hence "0.3". to_chars
    // ignores the locale, so the point here is always '.'.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific, 14);
    if (ec != std::errc()) return "0";
    const std::string scientific(buffer, end);  // [-]d.ddddddddddddddde[+-]xx
    const bool negative = scientific[0] == '-';
    const std::size_t mantissaStart = negative ? 1 : 0;
    const std::size_t ePos = scientific.find('e');
    std::string digits;
    for (std::size_t i = mantissaStart; i < ePos; ++i)
        if (scientific[i] != '.') digits.push_back(scientific[i]);
    int exponent = std::stoi(scientific.substr(ePos + 1));
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    const char separator = DecimalSeparator();
    std::string text = negative ? "-" : "";
    // The exponent is that of the rounded digits: 999999999999999.875 rounds to
    // 1.00000000000000e+15 and prints as "1E15". The lower bound looks at the value itself, so
    // 0.00001 is still written out while 0.000005 becomes "5E-6". A positive exponent gets no plus
    // sign.
    if (exponent >= 15 || std::fabs(v) < 0.00001) {
        text += digits[0];
        if (digits.size() > 1) {
            text += separator;
            text += digits.substr(1);
        }
        text += 'E';
        if (exponent < 0) text += '-';
        text += std::to_string(std::abs(exponent));
    } else if (exponent < 0) {
        text += '0';
        text += separator;
        // The zeros between the separator and the first digit: 0.05 has exponent -2 and needs one.
        text += std::string(static_cast<std::size_t>(-exponent - 1), '0');
        text += digits;
    } else {
        // The number of digits before the separator. 1200 has digits "12" and exponent 3, so whole
        // is 4 and two zeros are added; 12.5 has digits "125" and whole 2, so the separator goes
        // after "12".
        const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            text += digits + std::string(whole - digits.size(), '0');
        } else {
            text += digits.substr(0, whole);
            text += separator;
            text += digits.substr(whole);
        }
    }
    return text;
}

char DecimalSeparator() { return gDecimalSeparator; }
void SetDecimalSeparator(char separator) { gDecimalSeparator = separator; }

char SystemDecimalSeparator() {
    const AnsiString point = FromUnicode(QLocale::system().decimalPoint());
    // Only reads the system's separator; it takes effect once passed to SetDecimalSeparator. One
    // that is not exactly one byte long is replaced by '.'.
    return point.size() == 1 ? point[0] : '.';
}

std::int32_t AnsiToInt32(const AnsiString& text) {
    std::size_t i = 0;
    auto isCSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (i < text.size() && isCSpace(text[i])) ++i;
    bool negative = false;
    // Takes at most one sign, so "+-5" stops at the '-' and gives 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // 2147483648, the magnitude of the lowest 32-bit value and one above the highest. Held at this
    // limit, the magnitude stays far within 64 bits even after the next multiplication by ten.
    constexpr std::int64_t kLimit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > kLimit) magnitude = kLimit;  // saturated; further digits change nothing
    }
    if (negative) return static_cast<std::int32_t>(-magnitude);
    // The positive side ends one lower: "3000000000" is held at 2147483648 and returned as
    // 2147483647, while with a minus sign it gives -2147483648.
    return static_cast<std::int32_t>(std::min<std::int64_t>(magnitude, kLimit - 1));
}

}  // namespace platform
