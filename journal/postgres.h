// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The journal's PostgreSQL side, shared by the pupils' program and the
// teacher's report: a client-side deadline on every wait for the server, how
// a line names a server without quoting its connection string, and which of
// the server's errors refuse a run for what it holds.
//
// A server can stall without ever sending an error (a backend stopped, a
// machine that answers the start-up and then nothing): the server's
// statement_timeout never fires then, and libpq waits in poll() for ever.
// The watch shuts the connection's socket down at its deadline, so that the
// waiting call returns with a lost connection.

#include <QSqlError>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class QSqlDriver;

namespace journal {

// Bounds of every server connection: connect_timeout (seconds) unless the
// connection string sets its own, and the pupils' program's statement_timeout
// (milliseconds): a run is small, and a slow server must not hold it long.
// The client waits kClientMarginMs longer before it gives a stalled server
// up.
constexpr int kConnectTimeoutSeconds = 5;
constexpr int kStatementTimeoutMs = 5000;

// How much longer than the server's statement_timeout the client waits for
// an answer before it gives the connection up: the server's own error
// arrives first whenever the server still runs.
constexpr int kClientMarginMs = 3000;

class ServerWatch {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    ServerWatch() = default;
    ~ServerWatch();
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;

    // A wait on the server begins: it may last `bound` from now.  The
    // connection's thread arms and disarms; it disarms before it closes
    // the connection.
    void Arm(std::chrono::milliseconds bound);
    // A statement begins: its bound is the statement bound OpenPostgres set.
    void ArmForStatement() { Arm(statementBound_); }
    // The wait has ended (the result is in).
    void Disarm();
    // From any thread: no wait may last beyond `at` (the end of the
    // program); one in progress then is cut.
    void Limit(TimePoint at);
    // Whether a wait was cut since the last Arm().
    bool Cut() const;
    // The bound given to a statement: the server's statement_timeout and
    // the margin.
    std::chrono::milliseconds StatementBound() const { return statementBound_; }

    // OpenPostgres: the connection to watch, once its driver exists.
    void Watch(QSqlDriver* driver, std::chrono::milliseconds statementBound);

private:
    void Loop();
    bool CutNow();  // with mutex_ held

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    QSqlDriver* driver_ = nullptr;
    std::chrono::milliseconds statementBound_{0};
    bool armed_ = false;
    TimePoint deadline_{};
    TimePoint limit_ = TimePoint::max();
    bool cut_ = false;
    bool ending_ = false;
    std::thread thread_;
};

// Opens a PostgreSQL connection (QPSQL) named by a libpq connection string,
// key=value or postgresql:// form: service, passfile, TLS and every other
// libpq keyword work as libpq documents them, ~/.pgpass included.  Gives a
// connect_timeout when the string has none (or none that bounds), and
// `statementTimeoutMs` as the statement_timeout and as the bound on data the
// server leaves unanswered (tcp_user_timeout, unless the string sets it): a
// reader of a whole journal over a slow network gives a larger one.  With
// `watch`, the connection's waits are watched from now on (see ServerWatch):
// the start-up and the driver's set-up get twice the connect timeout.  The
// problem names the server as NameServer() does and never holds the
// connection string, a password or a piece of one.  Close it with
// CloseDatabase() (connection.h).
// `longestStartUpSeconds`, when given, bounds libpq's start-up over all
// the hosts of the string, whatever connect_timeout it sets.
bool OpenPostgres(const QString& name, const QString& connection, QString* problem,
                  int statementTimeoutMs = kStatementTimeoutMs, ServerWatch* watch = nullptr, int longestStartUpSeconds = 0);

// The keywords of a libpq connection string that say which server, database
// and account it names (service, host, hostaddr, port, dbname, user,
// sslmode), never a password; "password=(не показан)" when it holds one.
// False when the string is no valid libpq connection string.
bool DescribeConnection(const QString& connection, QString* description);

// While one lives, the warnings Qt SQL writes on standard error from this
// thread ("QPSQLDriver::rollbackTransaction: Database not open" after a lost
// connection) are dropped: the program says what failed in its own line.
// Messages of other threads go on as before.
class QuietServerWarnings {
public:
    QuietServerWarnings();
    ~QuietServerWarnings();
    QuietServerWarnings(const QuietServerWarnings&) = delete;
    QuietServerWarnings& operator=(const QuietServerWarnings&) = delete;
};

// How a line names the server of a connection string: its host (or
// hostaddr), port and database as libpq's own parser finds them, key=value
// form; a value that cannot be what its keyword names (a host name with an
// "@", a port that is no number: pieces of a password that was not
// percent-encoded in a URI) is left out.  `parsed` is false for a string
// libpq cannot parse, and `suspect` true when a value was left out.
struct ServerName {
    QString text;  // "host=10.0.0.5 port=5432 dbname=school", or empty
    bool parsed = false;
    bool suspect = false;
};
ServerName NameServer(const QString& connection);

// Whether `text` repeats a piece of the connection string that may be
// secret: its password, or a value that NameServer() left out.
bool RepeatsSecret(const QString& text, const QString& connection);

// Whether the server answered a statement of a run with a refusal of that
// run, whatever its SQLSTATE (a constraint, a trigger that raises, a
// row-level security policy, a missing right): the runs after it are sent
// all the same.  Only a fault of the connection itself is not (no SQLSTATE:
// the connection failed; class 08, connection exception; 28, authorization;
// 57, the server shutting down or the statement cancelled by its timeout):
// it holds back every run alike.
bool RefusedForWhatItHolds(const QSqlError& error);

}  // namespace journal
