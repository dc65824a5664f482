// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One journal's lines for the spreadsheet files, read ahead by one, and the
// choice of the earliest among several journals.

#include "report/sources/connection.h"
#include "report/sources/where.h"

#include <QSet>
#include <QSqlQuery>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace report {

// One source's lines, read ahead by one.
struct Cursor {
    std::unique_ptr<Connection> connection;
    std::unique_ptr<QSqlQuery> query;
    std::uint32_t sourceNo = 0;
    bool atEnd = false;
    // The line read ahead.
    Run run;
    std::int64_t runMs = 0;
    bool damaged = false;      // RunLines: the run holds values the program never writes
    QSet<QString> damagedIds;  // RunLines: the source's, usually none
    bool newRun = false;
    Answer answer;
    QString typed;
    // From a server each run comes as one row with all its answers
    // (ServerLines()); those after the first wait here.
    bool packed = false;
    std::vector<Answer> answers;
    std::vector<QString> texts;
    std::size_t nextAnswer = 0;
};

// The columns of a run that each reader's statement begins with, and
// reading them into the cursor's run.
extern const QString kRunColumns;
constexpr int kRunColumnCount = 8;

void ReadRunColumns(const QSqlQuery& q, Cursor& c);

// Opens the cursor's source and chooses its runs.
std::optional<SourceError> OpenCursor(Cursor& c, const Source& source, std::uint32_t sourceNo, const Filter& filter,
                                      Where& where);

// Starts the cursor's query; false, the cursor at its end, when its source
// holds no run of the choice.
bool StartQuery(Cursor& c, const Where& where);

// The cursor whose run read ahead comes first; null when all are at their end.
Cursor* Earliest(std::vector<Cursor>& cursors);

}  // namespace report
