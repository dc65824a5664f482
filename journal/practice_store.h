// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Practice in and out of the journal's tables, with bound values only.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "journal/practice.h"

namespace journal {

struct PracticeSession {
    std::string sessionId;
    std::string startedUtc;
    std::optional<std::string> endedUtc;
    int utcOffsetMinutes = 0;
    Pupil pupil;
    std::string programVersion;
    std::string hostName;
};

struct KeptPracticeAnswer {
    int number = 0;
    PracticeAnswer answer;
    std::string answeredUtc;
};

// A session with its answers, as it goes to the server.
struct StoredPractice {
    PracticeSession session;
    std::vector<KeptPracticeAnswer> answers;
};

// Local journal: each one statement, committed on its own; `error`, when
// given, what SQLite said of a statement that failed (see IsLocked).
bool InsertPracticeSession(QSqlDatabase db, const PracticeSession& session, QString* problem, QSqlError* error = nullptr);
// Numbers the answer after those of its session already kept.
bool InsertPracticeAnswer(QSqlDatabase db, const std::string& sessionId, const PracticeAnswer& answer,
                          const std::string& answeredUtc, QString* problem, QSqlError* error = nullptr);
bool EndPracticeSession(QSqlDatabase db, const std::string& sessionId, const std::string& endedUtc, QString* problem,
                        QSqlError* error = nullptr);
bool ReadPastAnswers(QSqlDatabase db, const Pupil& pupil, std::vector<PastAnswer>* answers, QString* problem);

// The sessions not yet delivered that are over: ended, or begun before
// `openBefore` (a session cut off by the program's end is never ended),
// oldest first, at most `limit`, each with its answers.
bool UndeliveredPractice(QSqlDatabase db, int limit, const std::string& openBefore, std::vector<StoredPractice>* sessions,
                         QString* problem);
// The server: the session and its answers in one transaction; a session
// there already is left as it is (sent twice, stored once).
bool InsertPractice(QSqlDatabase db, const StoredPractice& stored, QString* problem, QSqlError* error);
bool MarkPracticeDelivered(QSqlDatabase db, const std::string& sessionId, QString* problem);

}  // namespace journal
