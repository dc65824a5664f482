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
    std::uint32_t run = 0;  // index into Runs::runs
    int questionNo = 0;
    int factor1 = 0;
    int factor2 = 0;
    int product = 0;
    bool wrong = false;  // the number the typed text was read as is not the product
    // What the pupil typed, in Runs::typedTexts (read only for the spreadsheet file).
    std::uint32_t textBegin = 0;
    std::uint32_t textSize = 0;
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
    // This run's answers in Runs::answers, in question order.
    std::uint32_t answersBegin = 0;
    std::uint32_t answersCount = 0;

    // The time on the pupil's computer when the results were listed.
    QDateTime Local() const { return finishedUtc.toOffsetFromUtc(utcOffsetMinutes * 60); }
};

struct Runs {
    std::vector<Run> runs;  // by time, earliest first
    std::vector<Answer> answers;
    QString typedTexts;

    QStringView TypedText(const Answer& a) const { return QStringView(typedTexts).mid(a.textBegin, a.textSize); }
};

// A run as the page draws it among the pupil's runs: when, and its grade.
struct RunMark {
    static constexpr std::int64_t kNoTime = INT64_MIN;  // a time the journal holds in no readable form
    std::int64_t utcMs = kNoTime;
    std::int32_t utcOffsetMinutes = 0;
    std::int32_t grade = 0;
    std::int32_t rightCount = 0;  // right answers of the run's twenty

    static RunMark Of(const Run& run) {
        return {run.finishedUtc.isValid() ? run.finishedUtc.toMSecsSinceEpoch() : kNoTime, run.utcOffsetMinutes,
                run.grade, run.rightCount};
    }
    // The time on the pupil's computer when the results were listed.
    QDateTime Local() const {
        if (utcMs == kNoTime) return {};
        return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::OffsetFromUTC, utcOffsetMinutes * 60);
    }
};

// Which runs the report covers; an empty field selects everything.
// A class and a pupil are chosen by the rules that tell spellings of one
// apart from another (report/matching.h): «3 б» chooses class «3Б», and
// "Иванова Маша" the same pupil as "Маша Иванова".
struct Filter {
    QString className;
    QString pupil;  // the first name and surname, in either order
    QDate since;    // local dates of the runs, both ends included
    QDate until;

    bool Selects(const Run& run) const;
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
