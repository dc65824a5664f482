// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/postgres.h"

#include <QLibrary>
#include <QMessageLogContext>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QStringList>
#include <QVariant>

#ifndef Q_OS_WIN
#include <sys/socket.h>
#else
#include <winsock2.h>
#endif

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "journal/advice.h"
#include "journal/connection.h"

namespace journal {

namespace {

// libpq, as the QPSQL driver has loaded it: the program does not link it,
// so that its start-up does not load it with its TLS and Kerberos libraries.
struct Libpq {
    decltype(&PQconninfoParse) conninfoParse = nullptr;
    decltype(&PQconninfoFree) conninfoFree = nullptr;
    decltype(&PQfreemem) freemem = nullptr;
    decltype(&PQsetNoticeProcessor) setNoticeProcessor = nullptr;
    decltype(&PQsocket) socket = nullptr;
};

const Libpq* LoadLibpq() {
    static std::mutex mutex;
    static Libpq libpq;
    static bool loaded = false;
    std::lock_guard<std::mutex> lock(mutex);
    if (!loaded) {
#ifdef Q_OS_WIN
        QLibrary library(QStringLiteral("libpq"));
#else
        QLibrary library(QStringLiteral("pq"), 5);
#endif
        if (library.load()) {
            libpq.conninfoParse = reinterpret_cast<decltype(&PQconninfoParse)>(library.resolve("PQconninfoParse"));
            libpq.conninfoFree = reinterpret_cast<decltype(&PQconninfoFree)>(library.resolve("PQconninfoFree"));
            libpq.freemem = reinterpret_cast<decltype(&PQfreemem)>(library.resolve("PQfreemem"));
            libpq.setNoticeProcessor =
                reinterpret_cast<decltype(&PQsetNoticeProcessor)>(library.resolve("PQsetNoticeProcessor"));
            libpq.socket = reinterpret_cast<decltype(&PQsocket)>(library.resolve("PQsocket"));
        }
        loaded = true;
    }
    return libpq.conninfoParse && libpq.conninfoFree && libpq.freemem && libpq.setNoticeProcessor && libpq.socket ? &libpq
                                                                                                                  : nullptr;
}

using Options = std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)>;

// The keywords of a connection string as libpq reads them; null when it
// cannot (libpq's message would quote the string: it is dropped).
Options Parse(const Libpq& libpq, const QString& connection) {
    char* parseError = nullptr;
    Options options(libpq.conninfoParse(connection.toUtf8().constData(), &parseError), libpq.conninfoFree);
    if (parseError) libpq.freemem(parseError);
    return options;
}

// A postgresql:// URI with an "@": only what follows its last "@" can say
// where the server is (a password with an unencoded "@" or "/" gives libpq
// pieces of it for the host, the port or the database).  Empty for any
// other string.
QString AfterLastAt(const QString& connection) {
    const QString trimmed = connection.trimmed();
    bool uri = false;
    for (const QLatin1String prefix : {QLatin1String("postgresql://"), QLatin1String("postgres://")})
        uri = uri || trimmed.startsWith(prefix, Qt::CaseInsensitive);
    if (!uri || !trimmed.contains(QLatin1Char('@'))) return {};
    return QStringLiteral("postgresql://") + trimmed.mid(trimmed.lastIndexOf(QLatin1Char('@')) + 1);
}

QString Value(const PQconninfoOption* options, const char* keyword) {
    for (const PQconninfoOption* option = options; option->keyword; ++option)
        if (!qstrcmp(option->keyword, keyword) && option->val) return QString::fromUtf8(option->val);
    return {};
}

// A value of a libpq connection string, quoted as libpq reads it.
QString Quoted(const QString& value) {
    QString escaped = value;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// Whether a value can be what its keyword names.  Hosts are names,
// addresses or socket folders; ports numbers; a database's name holds no
// "@" or "/" (a URI whose password was not percent-encoded puts pieces of
// it there).
bool Plausible(const char* keyword, const QString& value) {
    static const QRegularExpression host(
        QStringLiteral("^(/[^@,]*|[A-Za-z0-9._:%\\[\\]-]+)(,(/[^@,]*|[A-Za-z0-9._:%\\[\\]-]+))*$"));
    static const QRegularExpression address(QStringLiteral("^[0-9A-Fa-f.:,]+$"));
    static const QRegularExpression port(QStringLiteral("^[0-9]+(,[0-9]*)*$"));
    static const QRegularExpression name(QStringLiteral("^[^@/]+$"));
    if (!qstrcmp(keyword, "host")) return host.match(value).hasMatch();
    if (!qstrcmp(keyword, "hostaddr")) return address.match(value).hasMatch();
    if (!qstrcmp(keyword, "port")) return port.match(value).hasMatch();
    return name.match(value).hasMatch();
}

// Whether a connection string may hold pieces of its password where libpq
// reads a server's address: a URI with more than one "@", or a value that
// cannot be what its keyword names.
bool Ambiguous(const PQconninfoOption* options, const QString& connection) {
    const QString trimmed = connection.trimmed();
    if (!AfterLastAt(connection).isEmpty() && trimmed.count(QLatin1Char('@')) > 1) return true;
    for (const char* keyword : {"host", "hostaddr", "port", "dbname", "service"}) {
        const QString value = Value(options, keyword);
        if (!value.isEmpty() && !Plausible(keyword, value)) return true;
    }
    return false;
}

// statement_timeout as the server reads it from the start-up options
// ("-c statement_timeout=10s", "--statement-timeout=500"), in milliseconds;
// -1 when the options do not set it.  The last setting wins.
qint64 StatementTimeoutIn(const QString& options) {
    static const QRegularExpression setting(
        QStringLiteral("(?:^|\\s)(?:-c\\s*|--)statement[-_]timeout=([0-9]+)\\s*(us|ms|s|min|h|d)?(?=\\s|$)"));
    qint64 found = -1;
    for (auto match = setting.globalMatch(options); match.hasNext();) {
        const auto m = match.next();
        const qint64 number = m.captured(1).toLongLong();
        const QString unit = m.captured(2);
        const qint64 factor = unit == QLatin1String("s")     ? 1000
                              : unit == QLatin1String("min") ? 60000
                              : unit == QLatin1String("h")   ? 3600000
                              : unit == QLatin1String("d")   ? 86400000
                                                             : 1;
        found = unit == QLatin1String("us") ? number / 1000 : number * factor;
    }
    return found;
}

// What the connection string gives beyond Qt's own four keywords: the
// options libpq gets as written, and the bounds the program sets.
struct StartUp {
    QStringList rest;
    int connectSeconds = kConnectTimeoutSeconds;
    bool userTimeout = false;
    QString options;
};

// Qt writes host, dbname, user and password into the string it gives
// libpq, quoted; every other keyword goes as written, and Qt reads a ';'
// there as a separator.
bool TakeOptions(const PQconninfoOption* option, QSqlDatabase& db, StartUp& startUp, QString* problem) {
    for (; option->keyword; ++option) {
        if (!option->val) continue;
        const QString keyword = QString::fromUtf8(option->keyword);
        const QString value = QString::fromUtf8(option->val);
        if (keyword == QLatin1String("host"))
            db.setHostName(value);
        else if (keyword == QLatin1String("dbname"))
            db.setDatabaseName(value);
        else if (keyword == QLatin1String("user"))
            db.setUserName(value);
        else if (keyword == QLatin1String("password"))
            db.setPassword(value);
        else if (keyword == QLatin1String("options"))
            startUp.options += QLatin1Char(' ') + value;  // the administrator's win
        else if (keyword == QLatin1String("connect_timeout")) {
            // A connection without a bound would wait for ever: zero (libpq's
            // "no limit") or garbage gets the program's.
            bool number = false;
            const int seconds = value.trimmed().toInt(&number);
            if (number && seconds > 0) startUp.connectSeconds = std::max(seconds, 2);  // libpq's own minimum
        } else {
            if (value.contains(QLatin1Char(';'))) {
                *problem = QStringLiteral("в строке подключения к журналу знак «;» в значении %1 — программа его не передаёт; "
                                          "уберите его (в пароле тоже)")
                               .arg(keyword);
                return false;
            }
            if (keyword == QLatin1String("tcp_user_timeout")) startUp.userTimeout = true;
            startUp.rest << keyword + QLatin1Char('=') + Quoted(value);
        }
    }
    return true;
}

// The bounds of the start-up and of a vanished server, and the start-up
// options, added to what the connection string gave.
bool SetBounds(QSqlDatabase& db, StartUp& startUp, int statementTimeoutMs, int longestStartUpSeconds, QString* problem) {
    if (longestStartUpSeconds > 0) {
        const int hosts = int(db.hostName().count(QLatin1Char(',')) + 1);
        startUp.connectSeconds = std::max(2, std::min(startUp.connectSeconds, longestStartUpSeconds / hosts));
    }
    startUp.rest << QStringLiteral("connect_timeout=%1").arg(startUp.connectSeconds);
    // A server that vanishes while a run is sent: the unanswered data ends
    // the connection within this bound instead of the system's minutes.
    if (!startUp.userTimeout) startUp.rest << QStringLiteral("tcp_user_timeout=%1").arg(statementTimeoutMs);
    if (startUp.options.contains(QLatin1Char(';'))) {
        *problem = QStringLiteral("в строке подключения к журналу знак «;» в значении options — уберите его");
        return false;
    }
    startUp.rest << QStringLiteral("options=") + Quoted(startUp.options);
    db.setConnectOptions(startUp.rest.join(QLatin1Char(' ')));
    return true;
}

// Opens the connection under the watch; on failure `problem` says why,
// naming nothing of the string before its last '@'.
bool OpenWatched(QSqlDatabase& db, const StartUp& startUp, int statementTimeoutMs, ServerWatch* watch,
                 const QString& connection, QString* problem) {
    const ServerName server = NameServer(connection);
    const QString named = server.text.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(server.text);
    // The server's own bound on a statement, as the options leave it; none
    // (0) still gets the program's on the client's side.
    qint64 serverBound = StatementTimeoutIn(startUp.options);
    if (serverBound <= 0) serverBound = statementTimeoutMs;
    const auto statementBound = std::chrono::milliseconds(serverBound + kClientMarginMs);
    // libpq tries each host in turn, each within the connect timeout; the
    // driver's own set-up statements after the start-up get as long again.
    const int hosts = int(db.hostName().count(QLatin1Char(',')) + 1);
    const auto openBound = std::chrono::seconds(2 * startUp.connectSeconds * hosts);
    if (watch) {
        watch->Watch(db.driver(), statementBound);
        watch->Arm(openBound);
    }
    const bool opened = db.open();
    const bool cut = watch && watch->Cut();
    if (watch) watch->Disarm();
    if (opened && !cut) return true;
    QString cause;
    if (cut)
        cause = NoAnswerText(openBound.count());
    else if (server.suspect || RepeatsSecret(Cause(db.lastError()), connection))
        cause = NoUsableAddressText();
    else
        cause = Advice(db.lastError());
    *problem = CannotConnectText() + named + QStringLiteral(": ") + cause;
    return false;
}

bool OpenPostgresConnection(const QString& name, const QString& connection, QString* problem, int statementTimeoutMs,
                            ServerWatch* watch, int longestStartUpSeconds) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    if (!db.isValid()) {
        *problem = QStringLiteral("нет драйвера PostgreSQL для Qt (QPSQL) — установите пакет libqt6sql6-psql");
        return false;
    }
    const Libpq* libpq = LoadLibpq();
    if (!libpq) {
        *problem = QStringLiteral("библиотека PostgreSQL libpq не загружается — установите пакет libpq5");
        return false;
    }
    const Options options = Parse(*libpq, connection);
    if (!options) {
        *problem = MalformedConnectionText();
        return false;
    }
    StartUp startUp;
    startUp.options = QStringLiteral("-c statement_timeout=%1").arg(statementTimeoutMs);
    if (!TakeOptions(options.get(), db, startUp, problem) ||
        !SetBounds(db, startUp, statementTimeoutMs, longestStartUpSeconds, problem) ||
        !OpenWatched(db, startUp, statementTimeoutMs, watch, connection, problem))
        return false;
    // The server's notices ("relation ... already exists, skipping") would
    // go to standard error.
    const QVariant handle = db.driver()->handle();
    if (handle.isValid() && (qstrcmp(handle.typeName(), "PGconn*") == 0 || qstrcmp(handle.typeName(), "pg_conn*") == 0))
        if (PGconn* conn = *static_cast<PGconn* const*>(handle.data()))
            libpq->setNoticeProcessor(
                conn, [](void*, const char*) {}, nullptr);
    return true;
}

std::atomic<QtMessageHandler> gPreviousHandler{nullptr};
thread_local int tQuiet = 0;

void DropQuietWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (tQuiet > 0 && type != QtFatalMsg) return;
    if (const QtMessageHandler previous = gPreviousHandler.load()) previous(type, context, message);
}

}  // namespace

QuietServerWarnings::QuietServerWarnings() {
    ++tQuiet;
    // Installed again after someone else installed theirs (the windows'
    // start-up puts Qt's own back): theirs is kept and called.
    const QtMessageHandler previous = qInstallMessageHandler(DropQuietWarnings);
    if (previous != DropQuietWarnings) gPreviousHandler.store(previous);
}

QuietServerWarnings::~QuietServerWarnings() { --tQuiet; }

bool OpenPostgres(const QString& name, const QString& connection, QString* problem, int statementTimeoutMs,
                  ServerWatch* watch, int longestStartUpSeconds) {
    if (OpenPostgresConnection(name, connection, problem, statementTimeoutMs, watch, longestStartUpSeconds)) return true;
    if (watch) watch->Watch(nullptr, watch->StatementBound());
    CloseDatabase(name);
    return false;
}

ServerWatch::~ServerWatch() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void ServerWatch::Watch(QSqlDriver* driver, std::chrono::milliseconds statementBound) {
    std::lock_guard<std::mutex> lock(mutex_);
    driver_ = driver;
    statementBound_ = statementBound;
    armed_ = false;
}

void ServerWatch::Arm(std::chrono::milliseconds bound) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = true;
        cut_ = false;
        deadline_ = std::chrono::steady_clock::now() + bound;
        if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
    }
    wake_.notify_all();
}

void ServerWatch::Disarm() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = false;
}

void ServerWatch::Limit(TimePoint at) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        limit_ = std::min(limit_, at);
    }
    wake_.notify_all();
}

bool ServerWatch::Cut() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cut_;
}

bool ServerWatch::CutNow() {
    if (!driver_) return false;
    const Libpq* libpq = LoadLibpq();
    // Set by the driver once libpq's start-up is done; until then libpq's
    // connect timeout bounds the wait.
    const QVariant handle = driver_->handle();
    if (!libpq || !handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return false;
    PGconn* conn = *static_cast<PGconn* const*>(handle.data());
    if (!conn) return false;
    const int socket = libpq->socket(conn);
    if (socket < 0) return false;
#ifdef Q_OS_WIN
    ::shutdown(SOCKET(socket), SD_BOTH);
#else
    ::shutdown(socket, SHUT_RDWR);
#endif
    return true;
}

void ServerWatch::Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!ending_) {
        if (!armed_ || cut_) {
            wake_.wait(lock);
            continue;
        }
        const TimePoint at = std::min(deadline_, limit_);
        if (std::chrono::steady_clock::now() < at) {
            wake_.wait_until(lock, at);
            continue;
        }
        if (CutNow()) {
            cut_ = true;
        } else {
            // Still inside libpq's start-up: soon again.
            wake_.wait_for(lock, std::chrono::milliseconds(50));
        }
    }
}

ServerName NameServer(const QString& connection) {
    ServerName name;
    const Libpq* libpq = LoadLibpq();
    if (!libpq) return name;
    Options options = Parse(*libpq, connection);
    if (!options) return name;
    name.parsed = true;
    // Nothing before the last "@" of a URI is named.
    const bool ambiguous = Ambiguous(options.get(), connection);
    name.suspect = ambiguous;
    const QString after = AfterLastAt(connection);
    if (!after.isEmpty()) {
        options = Parse(*libpq, after);
        if (!options) return name;
    }
    QStringList parts;
    for (const char* keyword : {"host", "hostaddr", "port", "dbname"}) {
        const QString value = Value(options.get(), keyword);
        if (value.isEmpty()) continue;
        if (Plausible(keyword, value))
            parts << QString::fromLatin1(keyword) + QLatin1Char('=') + value;
        else
            name.suspect = true;
    }
    // A service names the server by itself: its name says where.
    const QString service = Value(options.get(), "service");
    if (!service.isEmpty() && Plausible("service", service)) parts.prepend(QStringLiteral("service=") + service);
    name.text = parts.join(QLatin1Char(' '));
    return name;
}

bool RepeatsSecret(const QString& text, const QString& connection) {
    const Libpq* libpq = LoadLibpq();
    if (!libpq) return false;
    const Options options = Parse(*libpq, connection);
    if (!options) return text.contains(connection);
    const QString password = Value(options.get(), "password");
    if (!password.isEmpty() && text.contains(password)) return true;
    // An ambiguous string: whatever libpq read where a password may be.
    if (Ambiguous(options.get(), connection))
        for (const char* keyword : {"host", "hostaddr", "port", "dbname", "user"}) {
            const QString value = Value(options.get(), keyword);
            if (!value.isEmpty() && text.contains(value)) return true;
        }
    for (const char* keyword : {"host", "hostaddr", "port", "dbname", "service"}) {
        const QString value = Value(options.get(), keyword);
        if (!value.isEmpty() && !Plausible(keyword, value) && text.contains(value)) return true;
    }
    return false;
}

bool RefusedForWhatItHolds(const QSqlError& error) {
    const QString state = error.nativeErrorCode();
    if (state.size() != 5) return false;
    const QStringView kind = QStringView(state).left(2);
    return kind != u"08" /* connection exception */ && kind != u"28" /* invalid authorization */ &&
           kind != u"57" /* operator intervention */;
}

bool DescribeConnection(const QString& connection, QString* description) {
    description->clear();
    const Libpq* libpq = LoadLibpq();
    if (!libpq) return false;
    const Options options = Parse(*libpq, connection);
    if (!options) return false;
    // Nothing before the last "@" of an ambiguous URI is named, the
    // account's name included: it may be a piece of the password.
    const QString after = AfterLastAt(connection);
    const bool ambiguous = Ambiguous(options.get(), connection);
    const Options named = after.isEmpty() ? Options(nullptr, libpq->conninfoFree) : Parse(*libpq, after);
    QStringList parts;
    if (ambiguous && !after.isEmpty()) {
        if (named)
            for (const char* wanted : {"host", "port", "dbname"}) {
                const QString value = Value(named.get(), wanted);
                if (!value.isEmpty() && Plausible(wanted, value))
                    parts << QString::fromUtf8(wanted) + QLatin1Char('=') + value;
            }
        parts << QStringLiteral("(адрес неоднозначен — знак @ или / в пароле не закодирован: остальное не показано)");
        *description = parts.join(QLatin1Char(' '));
        return true;
    }
    for (const char* wanted : {"service", "host", "hostaddr", "port", "dbname", "user", "sslmode", "sslrootcert"}) {
        const QString value = Value(options.get(), wanted);
        // A value that cannot be what its keyword says may be a piece of a
        // password (a URI with an unencoded "@" or "/").
        if (value.isEmpty() || (qstrcmp(wanted, "sslrootcert") && !Plausible(wanted, value))) continue;
        parts << QString::fromUtf8(wanted) + QLatin1Char('=') + value;
    }
    if (!Value(options.get(), "password").isEmpty()) parts << QStringLiteral("password=(не показан)");
    *description = parts.join(QLatin1Char(' '));
    return true;
}

}  // namespace journal
