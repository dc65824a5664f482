// SPDX-License-Identifier: GPL-3.0-or-later
// The runtime conversions: numbers to text, typed answers to numbers, and
// the Windows-1251 text of the program.

#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <limits>

#include "tests/support/layer_test.h"
#include "platform/text.h"
#include "platform/textfile.h"

using namespace platform;
using layertest::A;
using layertest::U;

// The values are held in 64 bits, and the last two rows are the ends of the 32-bit range. The
// smallest of them, -2147483648, has no positive counterpart in 32 bits, so digits made by
// negating an int32 would fail there.
TEST(IntToStr, DecimalDigitsWithMinusAndNoGrouping) {
    const struct {
        std::int64_t value;
        const char* text;
    } cases[] = {{0, "0"},
                 {7, "7"},
                 {-5, "-5"},
                 {81, "81"},
                 {1234567, "1234567"},
                 {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
                 {std::numeric_limits<std::int32_t>::max(), "2147483647"}};
    for (const auto& c : cases) EXPECT_EQ(IntToStr(c.value), c.text) << c.value;
}

// The text has up to 15 significant digits with trailing zeros dropped. A float is widened first,
// so its rounding error shows: 1.2f is 1.2000000476837158 as a double and comes out as
// 1.20000004768372, while 0.25f is exact and stays short.
TEST(FloatToStr, GeneralFormatUnderBothSeparators) {
    const struct {
        float value;
        const char* comma;
        const char* point;
    } cases[] = {
        {1.2f, "1,20000004768372", "1.20000004768372"},
        {0.25f, "0,25", "0.25"},
        {-0.25f, "-0,25", "-0.25"},
        {0.5f, "0,5", "0.5"},
        {-0.5f, "-0,5", "-0.5"},
        {4.0f, "4", "4"},
        {-18.0f, "-18", "-18"},
        {0.0f, "0", "0"},
        {-3.0f, "-3", "-3"},
        {100.0f, "100", "100"},
        {1024.0f, "1024", "1024"},
        {0.001f, "0,00100000004749745", "0.00100000004749745"},
    };
    for (const auto& c : cases) {
        SetDecimalSeparator(',');
        EXPECT_EQ(FloatToStr(c.value), c.comma) << c.value;
        SetDecimalSeparator('.');
        EXPECT_EQ(FloatToStr(c.value), c.point) << c.value;
    }
    // The separator is shared by the whole process. Left at the point, it would reach later tests,
    // and the DecimalSeparator test compares it with the regional one.
    SetDecimalSeparator(SystemDecimalSeparator());
}

// Fixed notation ends after 15 digits before the separator: 999999999999999 is written out, 1e15
// needs a sixteenth digit and becomes 1E15. The exponent carries no plus sign and no padding
// zeros.
TEST(FloatToStr, ExtremesNeitherCrashNorLie) {
    SetDecimalSeparator(',');
    EXPECT_EQ(FloatToStr(1e20f), "1,00000002004088E20");
    EXPECT_EQ(FloatToStr(1e-6), "1E-6");
    EXPECT_EQ(FloatToStr(std::nanf("")), "NAN");
    EXPECT_EQ(FloatToStr(-std::numeric_limits<float>::infinity()), "-INF");
    EXPECT_EQ(FloatToStr(999999999999999.0), "999999999999999");
    EXPECT_EQ(FloatToStr(1e15), "1E15");
    SetDecimalSeparator(SystemDecimalSeparator());
}

// The separator of the regional settings: the test is run once under the
// C locale and once under Russian settings (see the test list).
TEST(DecimalSeparator, ComesFromTheRegionalSettings) {
    const QByteArray expected = qgetenv("SCHOOL_QUIZ_EXPECTED_SEPARATOR");
    // An unset variable and an empty one look the same here. The skip also guards expected[0]
    // below.
    if (expected.isEmpty()) GTEST_SKIP() << "run with SCHOOL_QUIZ_EXPECTED_SEPARATOR set";
    EXPECT_EQ(SystemDecimalSeparator(), expected[0]);
    EXPECT_EQ(DecimalSeparator(), expected[0]);
}

// Reading stops at the first character that does not fit, and text without leading digits gives 0.
// A leading zero does not mean octal: "012" is 12, not 10. The no-break space row is split in two
// literals because "\xA05" would be read as one hex escape.
TEST(AnsiToInt32, FollowsTheCLibraryAndSaturates) {
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"12abc", 12},
        {" 12", 12},
        {"\t\n 7", 7},
        {"-5", -5},
        {"+7", 7},
        {"012", 12},
        {"12.5", 12},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"+-3", 0},
        {"- 3", 0},
        {"123456789012345678901234567890", 2147483647},
        {"-123456789012345678901234567890", -2147483647 - 1},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"\xA0"
         "5",
         0},  // a no-break space is no C white space
    };
    for (const auto& c : cases) EXPECT_EQ(AnsiToInt32(c.text), c.value) << '"' << c.text << '"';
}

// Byte 0x98 has no character in Windows-1251, yet it too must map to a code of its own, or the way
// back would lose it. The size check demands one UTF-16 unit per byte, the zero byte included.
TEST(Windows1251, EveryByteSurvivesARoundTrip) {
    AnsiString all;
    for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
    const QString unicode = ToUnicode(all);
    ASSERT_EQ(unicode.size(), 256);
    EXPECT_EQ(FromUnicode(unicode), all);
}

TEST(Windows1251, KnownLettersAndSigns) {
    EXPECT_EQ(ToUnicode("\xC0\xFF\xA8\xB8\xB9"), QStringLiteral(u"АяЁё№"));
    EXPECT_EQ(FromUnicode(QStringLiteral(u"Вопрос № 1")), "\xC2\xEE\xEF\xF0\xEE\xF1 \xB9 1");
    EXPECT_EQ(FromUtf8(std::string("Ошибка!")), "\xCE\xF8\xE8\xE1\xEA\xE0!");
}

TEST(Windows1251, ACharacterItLacksBecomesAQuestionMark) {
    EXPECT_EQ(FromUnicode(QStringLiteral(u"a\u00E9b")), "a?b");        // é
    EXPECT_EQ(FromUnicode(QStringLiteral(u"\u4E2D")), "?");            // a CJK character
    EXPECT_EQ(FromUnicode(QString::fromUcs4(U"\U0001F600", 1)), "?");  // one ? for a surrogate pair
}

// CR LF counts as one break, but LF CR as two, hence the empty line in "a\n\rb". A break at the
// end closes the last line and starts no new one, so "\n" is one empty line and "" is none. The
// explicit lengths 9 and 8 keep the zero byte, at which a plain literal would be cut.
TEST(SplitLines, EveryKindOfLineEnd) {
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\ntwo\n", {"one", "two"}},
        {"one\rtwo\r", {"one", "two"}},
        {"one\r\n\r\nthree", {"one", "", "three"}},
        {"a\n\rb", {"a", "", "b"}},
        {"\n", {""}},
        {std::string("nul\0byte\n", 9), {std::string("nul\0byte", 8)}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
}
