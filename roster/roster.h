// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The class list, as a school's electronic register exports it: a
// spreadsheet file (CSV) with the columns class, surname and first name.
//
// - Fields are separated by ';', ',' or a tab, whichever the first line
//   holds most of (or the one a first line "sep=;" names, as spreadsheets
//   write it); a field may be quoted ("Петрова, Анна"; "" inside quotes is
//   one quote) and a quoted field may hold a line break.
// - The text is UTF-8, with or without a byte-order mark, or Windows-1251
//   (what is not valid UTF-8); UTF-16 with a byte-order mark is read too.
// - A header row is recognised by its names (Класс, Фамилия, Имя, in any
//   order, also Class, Surname, First name; other columns are left aside);
//   without one, the first three columns are class, surname, first name.
// - Empty lines, and lines of empty fields only, are skipped.
//
// A list that cannot be used is one error line naming the file and, where
// there is one, the line: unreadable, a header without one of the three
// columns, a line with a missing field, no pupil at all.

#include <QByteArray>
#include <QString>

#include <vector>

namespace report {

// One pupil of the list, the texts as written (the quotes taken off).
struct RosterPupil {
    QString className;
    QString surname;
    QString firstName;
    int line = 0;  // where the pupil stands in its file, from 1
};

// Reads the class list `file` and appends its pupils to `pupils`.  False,
// with `error` set and `pupils` unchanged, when the list cannot be used.
bool ReadRoster(const QString& file, std::vector<RosterPupil>& pupils, QString& error);

// The same for a list's bytes already read; `file` names it in the error.
bool ParseRoster(const QByteArray& bytes, const QString& file, std::vector<RosterPupil>& pupils, QString& error);

// The text of a list's bytes, as ParseRoster decodes it.
QString DecodeRosterText(const QByteArray& bytes);

}  // namespace report
