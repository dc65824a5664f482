// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The runs the report is made of, as read from one or more journals: each
// run once, with its twenty answers; and what the page keeps of a run.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <climits>
#include <cstdint>
#include <vector>

namespace report {

struct Answer {
    int questionNo = 0;
    int factor1 = 0;
    int factor2 = 0;
    int product = 0;
    bool wrong = false;  // the number the typed text was read as is not the product
};

struct Run {
    QString runId;
    QDateTime finishedUtc;
    int utcOffsetMinutes = 0;
    QString firstName;
    QString surname;
    QString className;
    int rightCount = 0;
    int grade = 0;

    // The time on the pupil's computer when the results were listed.
    QDateTime Local() const { return finishedUtc.toOffsetFromUtc(utcOffsetMinutes * 60); }
};

// A run as the page draws it among the pupil's runs: when, and its grade.
// The page keeps one for every run of a district: its time is held in two
// halves, so that it takes 20 bytes rather than 24.
struct RunMark {
    static constexpr std::int64_t kNoTime = INT64_MIN;  // a time the journal holds in no readable form

    RunMark() = default;
    RunMark(std::int64_t utc, std::int32_t offsetMinutes, std::int32_t runGrade, std::int32_t right)
        : utcOffsetMinutes(offsetMinutes),
          grade(runGrade),
          rightCount(right),
          utcLow_(std::uint32_t(std::uint64_t(utc))),
          utcHigh_(std::int32_t(utc >> 32)) {}

    // Milliseconds since 1970 UTC, or kNoTime.
    std::int64_t UtcMs() const { return std::int64_t(std::uint64_t(std::int64_t(utcHigh_)) << 32 | utcLow_); }

    std::int32_t utcOffsetMinutes = 0;
    std::int32_t grade = 0;
    std::int32_t rightCount = 0;  // right answers of the run's twenty

    // The time on the pupil's computer when the results were listed.
    QDateTime Local() const {
        if (UtcMs() == kNoTime) return {};
        return QDateTime::fromMSecsSinceEpoch(UtcMs(), Qt::OffsetFromUTC, utcOffsetMinutes * 60);
    }

    // That time in figures, reckoned without QDateTime (the page and its
    // counting ask it of every run) for the offsets of the world's zones,
    // within ±14 h, and the years 1000 to 9999: false for any other time,
    // which only Local() tells.
    struct Clock {
        qint64 julianDay = 0;
        int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    };
    bool LocalClock(Clock& clock) const {
        constexpr std::int64_t kDayMs = 86400000, kFarthestMs = std::int64_t(1) << 50;  // some 35,000 years
        constexpr int kMostOffsetMinutes = 14 * 60;
        const std::int64_t utcMs = UtcMs();
        if (utcMs == kNoTime || utcMs > kFarthestMs || utcMs < -kFarthestMs || utcOffsetMinutes > kMostOffsetMinutes ||
            utcOffsetMinutes < -kMostOffsetMinutes)
            return false;
        const std::int64_t local = utcMs + std::int64_t(utcOffsetMinutes) * 60000;
        const std::int64_t days = local / kDayMs - (local % kDayMs < 0 ? 1 : 0);
        const std::int64_t minutes = (local - days * kDayMs) / 60000;
        clock.julianDay = days + QDate(1970, 1, 1).toJulianDay();
        QDate::fromJulianDay(clock.julianDay).getDate(&clock.year, &clock.month, &clock.day);
        if (clock.year < 1000 || clock.year > 9999) return false;
        clock.hour = int(minutes / 60);
        clock.minute = int(minutes % 60);
        return true;
    }
    QDate LocalDay() const {
        Clock clock;
        return LocalClock(clock) ? QDate::fromJulianDay(clock.julianDay) : Local().date();
    }

private:
    std::uint32_t utcLow_ = std::uint32_t(std::uint64_t(kNoTime));
    std::int32_t utcHigh_ = std::int32_t(kNoTime >> 32);
};

// Which runs the report covers; an empty field selects everything.
// A class and a pupil are chosen by the rules that tell spellings of one
// apart from another (roster/matching.h): «3 б» chooses class «3Б», and
// "Иванова Маша" the same pupil as "Маша Иванова".
static_assert(sizeof(RunMark) == 20);

struct Filter {
    QString className;
    QString pupil;  // the first name and surname, in either order
    QDate since;    // local dates of the runs, both ends included
    QDate until;

    bool SelectsClass(const QString& runClass) const;
    // Whether a run of these spellings is of the class and pupil chosen.
    bool SelectsNames(const QString& runClass, const QString& surname, const QString& firstName) const;
    bool IsEmpty() const { return className.isNull() && pupil.isNull() && !since.isValid() && !until.isValid(); }
};

// A name or class as the teacher reads and chooses it: blanks at the ends
// and repeated blanks, which a page does not show, do not count ("Анна " is
// Анна).  The spreadsheet file keeps them as typed.
inline QString AsNamed(const QString& typed) { return typed.simplified(); }

// The pupil as a teacher names one: first name, a blank, surname.
inline QString PupilName(const QString& firstName, const QString& surname) {
    return AsNamed(firstName) + u' ' + AsNamed(surname);
}

// The pupil as the page and the spreadsheet files list one: surname first.
inline QString PupilNameSurnameFirst(const QString& firstName, const QString& surname) {
    return AsNamed(surname) + u' ' + AsNamed(firstName);
}

}  // namespace report
