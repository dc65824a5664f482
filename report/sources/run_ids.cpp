// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/sources/run_ids.h"

#include "report/sources/connection.h"

#include <QDate>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace report {

// Turns the journal's time texts into milliseconds since 1970 UTC and those into QDateTime, and
// lists run identifiers in a temporary table. A time that cannot be read travels as
// RunMark::kNoTime and comes out as an invalid QDateTime.
std::int64_t UtcMs(const QString& text) {
    // Indexes the text unchecked, so the size test must stay first in the condition below.
    auto digits = [&](int from, int count, int& value) {
        value = 0;
        for (int i = from; i < from + count; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9') return false;
            value = value * 10 + (c - u'0');
        }
        return true;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    if (text.size() == 24 && text[4] == u'-' && text[7] == u'-' && text[10] == u'T' && text[13] == u':' &&
        text[16] == u':' && text[19] == u'.' && text[23] == u'Z' && digits(0, 4, year) && digits(5, 2, month) &&
        digits(8, 2, day) && digits(11, 2, hour) && digits(14, 2, minute) && digits(17, 2, second) && digits(20, 3, ms) &&
        QDate::isValid(year, month, day) && hour < 24 && minute < 60 && second < 60) {
        // Days are 64-bit, which keeps the products from overflowing: 1970-01-02T00:01:00.500Z
        // gives (1 * 24 * 60 + 1) * 60000 + 500 = 86460500.
        const std::int64_t days = QDate(year, month, day).toJulianDay() - QDate(1970, 1, 1).toJulianDay();
        return ((days * 24 + hour) * 60 + minute) * 60000 + second * 1000 + ms;
    }
    // Qt takes a text without Z or offset as this computer's local time.
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time.isValid() ? time.toMSecsSinceEpoch() : RunMark::kNoTime;
}

QDateTime UtcTime(std::int64_t ms) {
    return ms == RunMark::kNoTime ? QDateTime() : QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

std::optional<SourceError> MarkSkipped(const Connection& connection, const std::vector<QString>& skipped) {
    // The primary key admits each identifier once, so skipped must hold no duplicates.
    return TemporaryTable(connection, u"CREATE TEMPORARY TABLE report_skipped (run_id TEXT PRIMARY KEY)"_s,
                          u"INSERT INTO report_skipped (run_id)"_s, 1, skipped.size(),
                          [&](std::size_t row, int) { return QVariant(skipped[row]); });
}

}  // namespace report
