// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What an administrator or a teacher reads when the journal's server fails:
// in Russian, what happened and what to do, then the server's (or libpq's)
// own words in brackets.  The pupils' program, `school-quiz --check` and the
// teacher's report all word a server's failure here, and
// docs/administrators.md lists these texts in a table, with the lines of
// the local journal an administrator meets most.
//
// libpq's words follow the process's locale (English, or Russian under a
// Russian one); both are recognised.  A server's error carries its SQLSTATE,
// which says the same in every language.

#include <QSqlError>
#include <QString>

#include <chrono>

namespace journal {

enum class ServerTrouble {
    Refused,        // nothing listens at the address (or the socket)
    HostUnknown,    // the host's name does not resolve
    Timeout,        // the server did not answer in time
    NoPassword,     // the server asks for a password and none is given
    WrongPassword,  // the password is not the account's
    NoRole,         // the account does not exist
    NoDatabase,     // the database does not exist
    HbaRefused,     // pg_hba.conf lets this computer or account not in
    NoCertificate,  // the school's CA file is not on this computer
    Untrusted,      // the server's certificate is not signed by that CA
    WrongHostName,  // the certificate is for another host name
    NoTables,       // the journal's tables are not on the server
    InsertRefused,  // the account may not insert runs
    NewerSchema,    // a function or column of another version is missing
    Other,
};

// What failed, from the server's error (its SQLSTATE when it has one, else
// the words of libpq or the server).
ServerTrouble TroubleOf(const QSqlError& error);
ServerTrouble TroubleOfWords(const QString& words);

// "what happened — what to do", Russian, one line, without the server's
// words.
QString AdviceText(ServerTrouble trouble);

// The server's own words of an error, one line: without the Qt driver's
// "QPSQL: Unable to connect" and without libpq's invitation to turn
// certificate checking off.
QString ServerWords(const QSqlError& error);
QString CleanWords(const QString& words);

// The advice, then the server's words in brackets (when there are any).
QString Advice(const QSqlError& error);
QString AdviceForWords(const QString& words);

// The beginning of the line of a connection that failed: «не удалось
// подключиться к серверу журнала».
QString CannotConnectText();

// The first folder on the way to `path` that exists and that this account
// may not enter (no search permission): a file beyond it looks missing,
// and is not.  Empty when there is none.
QString ClosedFolder(const QString& path);
// «в папку … нельзя войти: нет права входа (x) для этой учётной записи»
QString ClosedFolderText(const QString& folder);

// A connection string libpq cannot parse (nothing of it is shown), and a
// postgresql:// URI that names no usable address (a password with an
// unencoded "@" or "/").
QString MalformedConnectionText();
QString NoUsableAddressText();

// The server did not answer within `seconds`: the watch gave it up.
QString NoAnswerText(long long seconds);
// The same of a bound, said in whole seconds rounded up.
QString NoAnswerText(std::chrono::milliseconds bound);

// The local journal's lines, listed in the same table of the guide.
// A journal another program holds: the run waits in a file beside it.
QString KeptBesideText(const QString& journal);
// A journal set aside (damaged, of a newer program, holding what the
// program did not create, a link): `what` says what is wrong with it.
QString SetAsideText(const QString& what, const QString& aside);
QString CannotSetAsideText(const QString& what);
// The local journal cannot be read for sending; `words`: SQLite's.
QString UnreadableForSendingText(const QString& journal, const QString& words);
// The server refused a run for what it holds (`words`: the server's, with
// the SQLSTATE).
QString RefusedRunText(const QString& runId, const QString& finished, const QString& words);
// The server has the run; whether it said so did not arrive.
QString LostAfterSendText();

}  // namespace journal
