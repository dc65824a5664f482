// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/sources/journals.h"

#include "journal/advice.h"
#include "journal/reading.h"
#include "journal/schema.h"
#include "journal/postgres.h"
#include "roster/matching.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <memory>
#include <numeric>

using namespace Qt::StringLiterals;

namespace report {

bool Filter::SelectsClass(const QString& runClass) const {
    return className.isNull() || ClassKey(runClass) == ClassKey(className);
}

bool Filter::SelectsNames(const QString& runClass, const QString& surname, const QString& firstName) const {
    if (!SelectsClass(runClass)) return false;
    return pupil.isNull() || PupilChosen(pupil, firstName, surname);
}

bool Filter::Selects(const Run& run) const {
    if (!SelectsNames(run.className, run.surname, run.firstName)) return false;
    if (since.isValid() || until.isValid()) {
        const QDate day = run.Local().date();
        if (since.isValid() && day < since) return false;
        if (until.isValid() && day > until) return false;
    }
    return true;
}

namespace {

// A journal that another program is writing to is waited for this long.
constexpr int kBusyTimeoutMs = 2000;
// A statement on a school's server may take this long: a whole term's
// journal, read over a slow network.
constexpr int kStatementTimeoutMs = 120000;

QString OneLine(QString text) { return text.simplified(); }

// The cause of a failure in words a teacher can act on; SQLite's own text
// when there are none.
QString Cause(const Source& source, const QSqlError& error) {
    if (source.kind == Source::Kind::SqliteFile) {
        const QString native = error.databaseText();
        if (journal::IsLocked(error)) return QStringLiteral("файл занят другой программой");
        switch (error.nativeErrorCode().toInt() & 0xff) {
        case 26:  // SQLITE_NOTADB
            return QStringLiteral("это не файл журнала (%1)").arg(OneLine(native));
        case 11:  // SQLITE_CORRUPT
            return QStringLiteral("файл повреждён (%1)").arg(OneLine(native));
        case 18:  // SQLITE_TOOBIG: past journal::kLongestValueBytes
            return QStringLiteral("в файле есть текст длиннее %1 КиБ, каких программа не пишет")
                .arg(journal::kLongestValueBytes / 1024);
        default:
            if (native.contains(u"no such table"_s))
                return QStringLiteral("в файле нет таблиц журнала");
        }
    }
    return journal::Cause(error);
}

QString Cause(const Source& source, const journal::ReadFailure& failure) {
    switch (failure.kind) {
    case journal::ReadFailure::Kind::Missing: return QStringLiteral("файла нет");
    case journal::ReadFailure::Kind::NotAFile: return QStringLiteral("это не файл");
    case journal::ReadFailure::Kind::NotAJournal:
        return QStringLiteral("в файле нет таблиц журнала, а есть другое (%1)").arg(failure.detail);
    case journal::ReadFailure::Kind::Foreign:
        return QStringLiteral("в файле есть то, чего программа не создаёт (%1); такой файл не читается как журнал")
            .arg(failure.detail);
    case journal::ReadFailure::Kind::Unreadable: break;
    }
    return Cause(source, failure.error);
}

// The process's limit of open files when it has none to spare: a journal
// that failed to open then failed for want of them, not for what it holds.
// A journal takes up to three (the file, its log and the log's index).
std::optional<rlim_t> OutOfOpenFiles() {
    constexpr int kSpare = 4;
    int probes[kSpare];
    int opened = 0;
    bool out = false;
    for (; opened < kSpare; ++opened) {
        probes[opened] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (probes[opened] < 0) {
            out = errno == EMFILE || errno == ENFILE;
            break;
        }
    }
    for (int i = 0; i < opened; ++i) ::close(probes[i]);
    if (!out) return std::nullopt;
    rlimit limit {};
    return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : rlim_t(0);
}

SourceError Failure(const Source& source, const QString& cause,
                    SourceError::Trouble trouble = SourceError::Trouble::Other) {
    if (const auto limit = OutOfOpenFiles()) {
        const QString name = source.Name();
        const QString why = QStringLiteral("не хватило открытых файлов (предел — %1, ulimit -n)").arg(*limit);
        return {QStringLiteral("%1: журналов больше, чем отчёт может держать открытыми сразу; журнал %2 не открыт. "
                               "Задайте меньше журналов за раз или поднимите предел")
                    .arg(why, name),
                source.kind, name, why, SourceError::Trouble::Other};
    }
    const QString line = source.kind == Source::Kind::SqliteFile
        ? QStringLiteral("журнал %1 не читается: %2")
        : QStringLiteral("журнал на сервере %1 не читается: %2");
    const QString name = source.Name();
    return {line.arg(name, cause), source.kind, name, cause, trouble};
}

SourceError Failure(const Source& source, const QSqlError& error) {
    const bool busy = source.kind == Source::Kind::SqliteFile && journal::IsLocked(error);
    return Failure(source, Cause(source, error), busy ? SourceError::Trouble::Busy : SourceError::Trouble::Other);
}

SourceError Failure(const Source& source, const journal::ReadFailure& failure) {
    if (failure.kind == journal::ReadFailure::Kind::Unreadable) return Failure(source, failure.error);
    const bool missing = failure.kind == journal::ReadFailure::Kind::Missing;
    // A file beyond a folder this account may not enter is not missing.
    const QString closed = missing ? journal::ClosedFolder(source.location) : QString();
    if (!closed.isEmpty()) return Failure(source, journal::ClosedFolderText(closed), SourceError::Trouble::Denied);
    return Failure(source, Cause(source, failure), missing ? SourceError::Trouble::Missing : SourceError::Trouble::Other);
}

// One Qt SQL connection of its own, removed again when done.
class Connection {
public:
    Connection(const Source& source, bool writable) : source_(source), writable_(writable) {
        static std::atomic<int> serial{0};
        name_ = QStringLiteral("school-quiz-report-%1").arg(++serial);
    }
    ~Connection() {
        if (watch_) watch_->Disarm();
        journal::CloseDatabase(name_);
        watch_.reset();
        quiet_.reset();
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    std::optional<SourceError> Open() {
        if (source_.kind == Source::Kind::SqliteFile) {
            // Erasing runs no trigger of the file either.
            journal::ReadFailure failure;
            const bool opened = writable_
                ? journal::OpenSqliteForErasing(name_, source_.location, &failure, kBusyTimeoutMs)
                : journal::OpenSqliteForReading(name_, source_.location, &failure, kBusyTimeoutMs);
            if (!opened) return Failure(source_, failure);
            return std::nullopt;
        }
        // Every wait on the server is bounded on this side too: a stalled
        // server never sends the error its statement timeout would.
        quiet_ = std::make_unique<journal::QuietServerWarnings>();
        watch_ = std::make_unique<journal::ServerWatch>();
        QString problem;
        if (!journal::OpenPostgres(name_, source_.location, &problem, kStatementTimeoutMs, watch_.get()))
            return Failure(source_, watch_->Cut() ? QStringLiteral("сервер принял подключение и не ответил")
                                                  : ServerCause(problem));
        // Until the first statement: the transaction that erasing begins.
        watch_->ArmForStatement();
        return std::nullopt;
    }

    QSqlDatabase Database() const { return QSqlDatabase::database(name_, false); }

    // A statement on a server may take its bound from here until the next
    // statement, or until Finished() once its rows are read.
    std::optional<SourceError> Exec(QSqlQuery& query, const QString& statement) const {
        if (watch_) watch_->ArmForStatement();
        if (query.exec(statement)) return std::nullopt;
        return Failed(query.lastError());
    }
    std::optional<SourceError> Exec(QSqlQuery& query) const {
        if (watch_) watch_->ArmForStatement();
        if (query.exec()) return std::nullopt;
        return Failed(query.lastError());
    }
    // A query that stopped before its last row because of an error.
    std::optional<SourceError> Finished(const QSqlQuery& query) const {
        const bool cut = watch_ && watch_->Cut();
        if (watch_) watch_->Disarm();
        if (!query.lastError().isValid() && !cut) return std::nullopt;
        return Failed(query.lastError());
    }

private:
    std::optional<SourceError> Failed(const QSqlError& error) const {
        if (watch_ && watch_->Cut()) {
            watch_->Disarm();
            return Failure(source_, QStringLiteral("сервер не ответил за %1 с")
                                        .arg((watch_->StatementBound().count() + 999) / 1000));
        }
        if (source_.kind == Source::Kind::Server) {
            return Failure(source_, journal::RepeatsSecret(Cause(source_, error), source_.location)
                                        ? QStringLiteral("сервер отказал (его ответ повторяет строку подключения)")
                                        : journal::Advice(error));
        }
        return Failure(source_, error);
    }
    // The opener's line, as the report words it.
    QString ServerCause(const QString& problem) const {
        if (journal::NameServer(source_.location).suspect)
            return journal::NoUsableAddressText();
        static const QString prefix = journal::CannotConnectText();
        QString cause = problem;
        if (cause.startsWith(prefix)) cause = cause.mid(cause.indexOf(QStringLiteral(": "), prefix.size()) + 2);
        return cause;
    }

    const Source& source_;
    bool writable_;
    QString name_;
    std::unique_ptr<journal::QuietServerWarnings> quiet_;
    std::unique_ptr<journal::ServerWatch> watch_;
};

bool IsSqlite(const Source& source) { return source.kind == Source::Kind::SqliteFile; }

// The journal keeps times as 'YYYY-MM-DDTHH:MM:SS.zzzZ': read here without
// the general parser, which other forms fall back to.
std::int64_t UtcMs(const QString& text) {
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
        digits(8, 2, day) && digits(11, 2, hour) && digits(14, 2, minute) && digits(17, 2, second) &&
        digits(20, 3, ms) && QDate::isValid(year, month, day) && hour < 24 && minute < 60 && second < 60) {
        const std::int64_t days = QDate(year, month, day).toJulianDay() - QDate(1970, 1, 1).toJulianDay();
        return ((days * 24 + hour) * 60 + minute) * 60000 + second * 1000 + ms;
    }
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time.isValid() ? time.toMSecsSinceEpoch() : RunMark::kNoTime;
}

QDateTime UtcTime(std::int64_t ms) {
    return ms == RunMark::kNoTime ? QDateTime() : QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// The runs of one source that a later source holds again are taken from the
// first: which source each identifier was taken from, kept compactly (a
// UUID as the journal writes it in 16 bytes).
class RunIds {
public:
    // The source a run was taken from, or -1.
    std::int64_t TakenFrom(const QString& id) const {
        Key key;
        if (AsKey(id, key)) {
            const auto found = std::lower_bound(sealed_.begin(), sealed_.end(), key);
            return found != sealed_.end() && found->hi == key.hi && found->lo == key.lo ? std::int64_t(found->source) : -1;
        }
        const auto found = others_.constFind(id);
        return found != others_.cend() ? std::int64_t(*found) : -1;
    }
    // A run taken from this source; seen by TakenFrom once sealed.
    void Take(const QString& id, std::uint32_t source) {
        Key key;
        if (AsKey(id, key)) {
            key.source = source;
            pending_.push_back(key);
        } else if (!others_.contains(id)) {
            others_.insert(id, source);
        }
    }
    void Seal() {
        std::sort(pending_.begin(), pending_.end());
        const auto middle = sealed_.insert(sealed_.end(), pending_.begin(), pending_.end());
        std::inplace_merge(sealed_.begin(), middle, sealed_.end());
        // The first source's stays first where one came twice.
        sealed_.erase(std::unique(sealed_.begin(), sealed_.end(),
                                  [](const Key& a, const Key& b) { return a.hi == b.hi && a.lo == b.lo; }),
                      sealed_.end());
        pending_.clear();
        pending_.shrink_to_fit();
    }

private:
    struct Key {
        std::uint64_t hi = 0, lo = 0;
        std::uint32_t source = 0;
        friend bool operator<(const Key& a, const Key& b) {
            if (a.hi != b.hi) return a.hi < b.hi;
            if (a.lo != b.lo) return a.lo < b.lo;
            return a.source < b.source;
        }
    };
    // Lower-case hexadecimal digits in groups of 8-4-4-4-12: one text per key.
    static bool AsKey(const QString& id, Key& key) {
        if (id.size() != 36) return false;
        std::uint64_t half[2] = {0, 0};
        int nibbles = 0;
        for (int i = 0; i < 36; ++i) {
            const char16_t c = id[i].unicode();
            if (i == 8 || i == 13 || i == 18 || i == 23) {
                if (c != u'-') return false;
                continue;
            }
            int value;
            if (c >= u'0' && c <= u'9') value = c - u'0';
            else if (c >= u'a' && c <= u'f') value = c - u'a' + 10;
            else return false;
            std::uint64_t& part = half[nibbles / 16];
            part = part << 4 | std::uint64_t(value);
            ++nibbles;
        }
        key.hi = half[0];
        key.lo = half[1];
        return true;
    }
    std::vector<Key> sealed_;   // by key, then source
    std::vector<Key> pending_;
    QHash<QString, std::uint32_t> others_;
};

// The part of a statement that selects the runs of the filter (the runs
// table named r), with the values for its placeholders.  Class and pupil
// are narrowed to the spellings that can match, so that the indexes serve;
// whether a spelling matches is decided by Counter's and Filter's rules.
struct Where {
    QStringList conditions;
    QVariantList values;
    bool nothing = false;  // no run of this source can match
    bool damagedLeftOut = false;  // the last condition leaves out damaged runs (LeaveOutDamaged())

    // Whether the filter chooses runs, beyond leaving out damaged ones.
    bool Chooses() const { return conditions.size() > (damagedLeftOut ? 1 : 0); }

    QString Clause(const QString& more = {}) const {
        QStringList all = conditions;
        if (!more.isEmpty()) all << more;
        return all.isEmpty() ? QString() : u" WHERE "_s + all.join(u" AND "_s);
    }
    void Bind(QSqlQuery& query) const {
        for (int i = 0; i < values.size(); ++i) query.bindValue(i, values[i]);
    }
};

// Past this many spellings of one name the list is left to the program.
constexpr int kMostSpellings = 500;

std::optional<SourceError> Distinct(const Connection& connection, const QString& column, QStringList& out) {
    QSqlQuery query(connection.Database());
    query.setForwardOnly(true);
    if (auto failed = connection.Exec(query, u"SELECT DISTINCT "_s + column + u" FROM runs"_s)) return failed;
    while (query.next()) out << query.value(0).toString();
    return connection.Finished(query);
}

QString Placeholders(qsizetype count) {
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i) marks << QStringLiteral("?");
    return marks.join(u", "_s);
}

void In(Where& where, const QString& column, const QStringList& spellings) {
    if (spellings.isEmpty()) {
        where.nothing = true;
        return;
    }
    if (spellings.size() > kMostSpellings) return;
    where.conditions << column + u" IN ("_s + Placeholders(spellings.size()) + u')';
    for (const QString& spelling : spellings) where.values << spelling;
}

std::optional<SourceError> Select(const Connection& connection, const Source& source, const Filter& filter,
                                  Where& where) {
    if (!filter.className.isNull()) {
        QStringList all, matching;
        if (auto failed = Distinct(connection, u"class_name"_s, all)) return failed;
        for (const QString& spelling : all)
            if (filter.SelectsClass(spelling)) matching << spelling;
        In(where, u"r.class_name"_s, matching);
    }
    // A surname alone chosen is sought in either field of every run.
    if (!filter.pupil.isNull() && !where.nothing && PupilNameKey(filter.pupil, {}).contains(u' ')) {
        // "Анна Мария Петрова", or "Петрова Анна Мария": the surname is
        // some of the words, in whichever order they were given (a given
        // name's everyday form as the name).
        const QStringList words = PupilNameKey(filter.pupil, {}).split(u' ', Qt::SkipEmptyParts);
        const QSet<QString> given(words.cbegin(), words.cend());
        QStringList all, matching;
        if (words.size() > 1)
            if (auto failed = Distinct(connection, u"surname"_s, all)) return failed;
        for (const QString& spelling : all) {
            const QStringList its = PupilNameKey(spelling, {}).split(u' ', Qt::SkipEmptyParts);
            if (!its.isEmpty() && its.size() < words.size() &&
                std::all_of(its.cbegin(), its.cend(), [&](const QString& word) { return given.contains(word); }))
                matching << spelling;
        }
        In(where, u"r.surname"_s, matching);
    }
    if ((filter.since.isValid() || filter.until.isValid()) && !where.nothing) {
        // The local day of a run is that of its own offset; the times of
        // the day's runs lie within the journal's offsets of it.
        QSqlQuery offsets(connection.Database());
        if (auto failed = connection.Exec(offsets,
                u"SELECT min(utc_offset_minutes), max(utc_offset_minutes) FROM runs"_s))
            return failed;
        if (!offsets.next() || offsets.value(0).isNull()) {
            where.nothing = true;
            return connection.Finished(offsets);
        }
        const qint64 least = offsets.value(0).toLongLong(), most = offsets.value(1).toLongLong();
        const QString format = u"yyyy-MM-ddTHH:mm:ss.zzzZ"_s;
        const QString localDay = IsSqlite(source)
            ? u"date(r.finished_utc, printf('%+d minutes', r.utc_offset_minutes))"_s
            : u"CAST(CAST(r.finished_utc AS timestamp) + r.utc_offset_minutes * INTERVAL '1 minute' AS date)"_s;
        const QString day = IsSqlite(source) ? u"?"_s : u"CAST(? AS date)"_s;
        if (filter.since.isValid()) {
            where.conditions << u"r.finished_utc >= ?"_s << localDay + u" >= "_s + day;
            where.values << QDateTime(filter.since, QTime(0, 0), Qt::UTC).addSecs(-most * 60).toString(format)
                         << filter.since.toString(Qt::ISODate);
        }
        if (filter.until.isValid()) {
            where.conditions << u"r.finished_utc < ?"_s << localDay + u" <= "_s + day;
            where.values << QDateTime(filter.until.addDays(1), QTime(0, 0), Qt::UTC).addSecs(-least * 60).toString(format)
                         << filter.until.toString(Qt::ISODate);
        }
    }
    return std::nullopt;
}

// The one test of a run that the program could not have written: a count
// of right answers beyond 0-20, a grade beyond 2-5, an answer with a factor
// beyond 1-9 or not whole (a file written by other means may hold 2.5 × 4
// = 10) or a product other than the factors'.  Such a run is damaged
// (altered by hand, or written by other means): shown apart, never counted.
// The identifiers of a journal's damaged runs, in one scan of each table:
// a test of each run's answers by its identifier cost the page as much
// again as its whole counting (SQLite, 100,000 runs: 4.1 s against 2.3 s).
// Of the runs `where` selects: a class's by the indexes; of the whole
// journal, the answers alone, without joining their runs.
QString DamagedRuns(const Where& where) {
    const QString answers = u"(a.factor1 NOT BETWEEN 1 AND 9 OR a.factor2 NOT BETWEEN 1 AND 9 "
                            "OR a.factor1 <> CAST(a.factor1 AS INTEGER) OR a.factor2 <> CAST(a.factor2 AS INTEGER) "
                            "OR a.product <> a.factor1 * a.factor2)"_s;
    return u"SELECT r.run_id FROM runs r"_s +
           where.Clause(u"(r.grade NOT BETWEEN 2 AND 5 OR r.right_count NOT BETWEEN 0 AND 20)"_s) + u" UNION "_s +
           (where.conditions.isEmpty() ? u"SELECT a.run_id FROM answers a WHERE "_s + answers
                                       : u"SELECT r.run_id FROM runs r JOIN answers a ON a.run_id = r.run_id"_s +
                                             where.Clause(answers));
}

}  // namespace

// The same test where the values are read anyway (the answers file).
bool DamagedValues(const Run& run) {
    return run.grade < kLowestGrade || run.grade > kHighestGrade || run.rightCount < 0 || run.rightCount > kQuestions;
}
bool DamagedValues(const Answer& a) {
    return a.factor1 < 1 || a.factor1 > kTableSize || a.factor2 < 1 || a.factor2 > kTableSize ||
           a.product != a.factor1 * a.factor2;
}

namespace {

// By time, then identifier, in the order of the characters' codes.
QString ByTime(const Source& source) {
    return IsSqlite(source) ? u" ORDER BY r.finished_utc, r.run_id"_s
                            : u" ORDER BY r.finished_utc COLLATE \"C\", r.run_id COLLATE \"C\""_s;
}

// The indexes the report's choices need, made on a server that was set up
// before they were in the schema; an account that may not make them reads
// without them.  (An SQLite journal is read as it is: the pupil's program
// adds them.)
void MakeIndexes(const Connection& connection, const Source& source) {
    if (IsSqlite(source)) return;
    static const QRegularExpression named(QStringLiteral("^CREATE INDEX IF NOT EXISTS (\\w+) ON (\\w+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QStringList wanted;
    QStringList statements;
    for (const QString& statement : journal::SchemaStatements()) {
        const auto match = named.match(statement);
        if (!match.hasMatch()) continue;
        wanted << match.captured(1);
        statements << statement;
    }
    if (wanted.isEmpty()) return;
    QSqlQuery query(connection.Database());
    QSet<QString> present;
    // Each of them bounded as every statement on a server is; one that fails
    // (an account that may not create) leaves the reading as it is.
    if (!connection.Exec(query, u"SELECT indexname FROM pg_indexes WHERE schemaname = current_schema()"_s))
        while (query.next()) present.insert(query.value(0).toString());
    for (qsizetype i = 0; i < wanted.size(); ++i)
        if (!present.contains(wanted[i])) (void)connection.Exec(query, statements[i]);
    (void)connection.Finished(query);
}

// A statement with nothing to bind is sent as it is: a server sends the
// rows of a prepared statement only once it has made them all (EXECUTE
// keeps them until its end), those of a plain one as it makes them.
std::optional<SourceError> Prepare(const Connection& connection, QSqlQuery& query, const QString& statement,
                                   const Where& where) {
    query.setForwardOnly(true);
    if (where.values.isEmpty()) return connection.Exec(query, statement);
    if (!query.prepare(statement)) return connection.Finished(query);
    where.Bind(query);
    return connection.Exec(query);
}

// A table of the connection's own, made by `create` and filled with `rows`
// rows of `columns` values each, `value(row, column)`, bound a batch of rows
// at a time.
std::optional<SourceError> TemporaryTable(const Connection& connection, const QString& create, const QString& insertInto,
                                          int columns, std::size_t rows,
                                          const std::function<QVariant(std::size_t, int)>& value) {
    QSqlQuery query(connection.Database());
    if (auto failed = connection.Exec(query, create)) return failed;
    constexpr std::size_t kBatch = 200;
    QStringList marks;
    for (int k = 0; k < columns; ++k) marks << QStringLiteral("?");
    const QString row = u'(' + marks.join(u", "_s) + u')';
    for (std::size_t from = 0; from < rows; from += kBatch) {
        const std::size_t count = std::min(kBatch, rows - from);
        QStringList batch;
        for (std::size_t i = 0; i < count; ++i) batch << row;
        QSqlQuery insert(connection.Database());
        if (!insert.prepare(insertInto + u" VALUES "_s + batch.join(u", "_s))) return connection.Finished(insert);
        for (std::size_t i = 0; i < count; ++i)
            for (int k = 0; k < columns; ++k) insert.bindValue(int(i) * columns + k, value(from + i, k));
        if (auto failed = connection.Exec(insert)) return failed;
    }
    return std::nullopt;
}

// The source's damaged runs (usually none) left out of what `where`
// selects, their identifiers in a table of the connection's own,
// report_damaged; `ids` (may be null) receives them.
std::optional<SourceError> LeaveOutDamaged(const Connection& connection, Where& where, QSet<QString>* ids = nullptr) {
    std::vector<QString> damaged;
    QSqlQuery query(connection.Database());
    Where twice = where;
    if (!where.conditions.isEmpty()) twice.values += where.values;
    if (auto failed = Prepare(connection, query, DamagedRuns(where), twice)) return failed;
    while (query.next()) damaged.push_back(query.value(0).toString());
    if (auto failed = connection.Finished(query)) return failed;
    if (damaged.empty()) return std::nullopt;
    if (ids)
        for (const QString& id : damaged) ids->insert(id);
    if (auto failed = TemporaryTable(connection, u"CREATE TEMPORARY TABLE report_damaged (run_id TEXT PRIMARY KEY)"_s,
                                     u"INSERT INTO report_damaged (run_id)"_s, 1, damaged.size(),
                                     [&](std::size_t row, int) { return QVariant(damaged[row]); }))
        return failed;
    where.conditions << u"r.run_id NOT IN (SELECT run_id FROM report_damaged)"_s;
    where.damagedLeftOut = true;
    return std::nullopt;
}

// The damaged runs among those `chosen` selects, whose identifiers
// LeaveOutDamaged() put into report_damaged, added to `out`.
std::optional<SourceError> ReadDamagedRuns(const Connection& connection, const Source& source, const Where& chosen,
                                           const Filter& filter, std::vector<DamagedRun>& out) {
    QSqlQuery query(connection.Database());
    if (auto failed = Prepare(connection, query,
            u"SELECT r.run_id, r.finished_utc, r.utc_offset_minutes, r.first_name, r.surname, r.class_name, "
            "r.grade, r.right_count FROM runs r"_s +
                chosen.Clause(u"r.run_id IN (SELECT run_id FROM report_damaged)"_s),
            chosen))
        return failed;
    while (query.next()) {
        DamagedRun damaged;
        damaged.journal = source.Name();
        Run& run = damaged.run;
        run.runId = query.value(0).toString();
        run.finishedUtc = UtcTime(UtcMs(query.value(1).toString()));
        run.utcOffsetMinutes = query.value(2).toInt();
        run.firstName = query.value(3).toString();
        run.surname = query.value(4).toString();
        run.className = query.value(5).toString();
        run.grade = query.value(6).toInt();
        run.rightCount = query.value(7).toInt();
        if (filter.SelectsNames(run.className, run.surname, run.firstName)) out.push_back(std::move(damaged));
    }
    return connection.Finished(query);
}

// The damaged runs by time; a run once, from the first journal that holds
// it damaged (the sort keeps the journals' order for one run).
void SortDamaged(std::vector<DamagedRun>& runs) {
    std::stable_sort(runs.begin(), runs.end(), [](const DamagedRun& a, const DamagedRun& b) {
        if (a.run.finishedUtc != b.run.finishedUtc) return a.run.finishedUtc < b.run.finishedUtc;
        return a.run.runId < b.run.runId;
    });
    runs.erase(std::unique(runs.begin(), runs.end(),
                           [](const DamagedRun& a, const DamagedRun& b) { return a.run.runId == b.run.runId; }),
               runs.end());
}

// The runs of one source marked as taken from an earlier one, in a table of
// the connection's own, so that the counting leaves them out.
std::optional<SourceError> MarkSkipped(const Connection& connection, const std::vector<QString>& skipped) {
    return TemporaryTable(connection, u"CREATE TEMPORARY TABLE report_skipped (run_id TEXT PRIMARY KEY)"_s,
                          u"INSERT INTO report_skipped (run_id)"_s, 1, skipped.size(),
                          [&](std::size_t row, int) { return QVariant(skipped[row]); });
}

// Which class each spelling is shown under, in a table of the connection's
// own, report_shown (class_name, surname, first_name, shown).
std::optional<SourceError> ShownUnder(const Connection& connection,
                                      const std::vector<std::pair<QStringList, int>>& spellings) {
    return TemporaryTable(connection,
                          u"CREATE TEMPORARY TABLE report_shown (class_name TEXT, surname TEXT, first_name TEXT, "
                          "shown INTEGER, PRIMARY KEY (class_name, surname, first_name))"_s,
                          u"INSERT INTO report_shown (class_name, surname, first_name, shown)"_s, 4, spellings.size(),
                          [&](std::size_t row, int column) {
                              const auto& [spelling, shown] = spellings[row];
                              return column < 3 ? QVariant(spelling[column]) : QVariant(shown);
                          });
}

// The pairs of one text "factor1,factor2,product,asked,wrong ...".
template <typename Take>
void EachPair(const QString& pairs, Take take) {
    for (const QStringView pair : QStringView(pairs).split(u' ', Qt::SkipEmptyParts)) {
        int n[5] = {};
        int k = 0;
        for (const QStringView part : pair.split(u',')) {
            if (k < 5) n[k] = part.toInt();
            ++k;
        }
        if (k == 5) take(n[0], n[1], n[2], n[3], n[4]);
    }
}

// A server's statement for every pair of each spelling chosen by `clause`,
// each spelling's pairs in one text.
QString ServerPairsOfEachSpelling(const QString& clause) {
    return u"SELECT class_name, surname, first_name, string_agg(pair, ' ') FROM (SELECT r.class_name, r.surname, "
           "r.first_name, a.factor1 || ',' || a.factor2 || ',' || min(a.product) || ',' || count(*) || ',' || "
           "sum(CASE WHEN a.typed_value <> a.product THEN 1 ELSE 0 END) AS pair "
           "FROM runs r JOIN answers a ON a.run_id = r.run_id"_s +
           clause +
           u" GROUP BY r.class_name, r.surname, r.first_name, a.factor1, a.factor2) p "
           "GROUP BY class_name, surname, first_name"_s;
}

// Adds the pairs of each spelling that `query` reads (class, surname, first
// name, pairs) to its pupil, but not those of the spellings `passedOver`.
void TakePairsOfEachSpelling(QSqlQuery& query, Counter& counter, const QSet<int>& passedOver = {}) {
    while (query.next()) {
        const int pupil = counter.Pupil(query.value(0).toString(), query.value(1).toString(), query.value(2).toString());
        if (pupil < 0 || passedOver.contains(pupil)) continue;
        EachPair(query.value(3).toString(), [&](int f1, int f2, int product, int asked, int wrong) {
            counter.AddAnswers(pupil, f1, f2, product, asked, wrong);
        });
    }
}

// What a server's session may take for the groups of its counting, kept
// in memory rather than written out to disk (for this session only; a
// server that refuses counts all the same, more slowly).
const QString kServerMemory = u"SET work_mem = '256MB'"_s;

// Per run of a server's journal the pairs of factors it asked and those it
// got wrong, as bits: "answers first middle last", a number for each three
// rows of the table, pair (f1, f2) its bit (f1 - 1) % 3 * 9 + f2 - 1 when
// answered right, that bit 27 higher when wrong.  An answer outside the
// table or with a product other than f1 * f2 sets none, and a pair answered
// twice alike in one run sets one: the bits then fall short of the answers.
// Of every run grouped by run, which a server counts in parallel and with
// far fewer groups than pupils by pairs; else of the run r.
QString ServerRunPairs(bool ofEveryRun) {
    QString pairs = ofEveryRun ? u"SELECT a.run_id, count(*)"_s : u"SELECT count(*)"_s;
    for (const int first : {1, 4, 7})
        pairs += u" || ' ' || coalesce(bit_or(CASE WHEN a.factor1 BETWEEN %1 AND %2 AND a.factor2 BETWEEN 1 AND 9 "
                 "AND a.product = a.factor1 * a.factor2 THEN 1::bigint << ((a.factor1 - %1) * 9 + a.factor2 - 1 + "
                 "CASE WHEN a.typed_value <> a.product THEN 27 ELSE 0 END) END), 0)"_s.arg(first).arg(first + 2);
    return pairs + (ofEveryRun ? u" AS pairs FROM answers a GROUP BY a.run_id"_s
                               : u" AS pairs FROM answers a WHERE a.run_id = r.run_id"_s);
}

// The last `count` numbers of a text "... n n n", separated by single
// blanks, into `numbers`: where the text before them ends, or -1.
qsizetype SplitNumbers(QStringView text, std::int64_t* numbers, int count) {
    qsizetype end = text.size();
    for (int i = count - 1; i >= 0; --i) {
        const qsizetype blank = text.lastIndexOf(u' ', end - 1);
        if (blank < 0) return -1;
        numbers[i] = text.mid(blank + 1, end - blank - 1).toLongLong();
        end = blank;
    }
    return end;
}

// Per run of an SQLite journal the same bits, where SQLite has no bit_or:
// for each three rows of the table the sum of the pairs' bits as asked,
// then as got wrong, "answers asked1 wrong1 asked2 wrong2 asked3 wrong3
// whole".
// Only an answer inside the table with the product f1 * f2 adds to them;
// a pair answered twice in one run carries into another bit, so that the
// bits fall short of the answers again.  No sum can overflow: a bit is
// below 2^27.  Last, the answers whose factors and product are whole
// numbers: a file written by other means may hold 2.5 × 4 = 10, which
// would pass for a bit of another pair, and the run's bits stand only
// when every answer is whole.
QString SqliteRunPairs() {
    QString pairs = u"(SELECT count(*)"_s;
    for (const int first : {1, 4, 7})
        for (const bool wrong : {false, true})
            pairs += u" || ' ' || coalesce(sum(CASE WHEN a.factor1 BETWEEN %1 AND %2 AND a.factor2 BETWEEN 1 AND 9 "
                     "AND a.product = a.factor1 * a.factor2%3 THEN 1 << ((a.factor1 - %1) * 9 + a.factor2 - 1) END), 0)"_s
                         .arg(first)
                         .arg(first + 2)
                         .arg(wrong ? u" AND a.typed_value <> a.product"_s : QString());
    return pairs + u" || ' ' || coalesce(sum(typeof(a.factor1) || typeof(a.factor2) || typeof(a.product) = "
                   "'integerintegerinteger'), 0) FROM answers a WHERE a.run_id = r.run_id)"_s;
}

// The pairs of each spelling's runs, added up from their bits
// (ServerRunPairs(), SqliteRunPairs()), counted once every run has shown
// that its bits say all of its answers; else the pairs' own statements
// count them.
class RunPairs {
public:
    static constexpr int kFields = 4;        // as a server packs them
    static constexpr int kSqliteFields = 8;  // as SQLite sums them
    // "answers first middle last" of one run of the spelling.
    void Add(int spelling, const std::int64_t* n) {
        PairCount* counts = Of(spelling);
        std::int64_t bits = 0;
        for (int third = 0; third < 3; ++third) {
            const std::uint64_t all = std::uint64_t(n[1 + third]);
            bits += std::popcount(all);
            for (std::uint64_t each = all; each; each &= each - 1) {
                const int bit = std::countr_zero(each);
                PairCount& count = counts[third * kThirdPairs + bit % kThirdPairs];
                ++count.asked;
                count.wrong += bit / kThirdPairs;
            }
        }
        regular_ = regular_ && bits == n[0];
    }
    // "answers asked1 wrong1 asked2 wrong2 asked3 wrong3 whole" of one run.
    void AddSums(int spelling, const std::int64_t* n) {
        if (n[7] != n[0]) regular_ = false;
        std::int64_t packed[kFields] = {n[0]};
        for (int third = 0; third < 3; ++third) {
            const std::uint64_t asked = std::uint64_t(n[1 + 2 * third]), wrong = std::uint64_t(n[2 + 2 * third]);
            // A wrong pair not among those asked, or a bit past the third's: no run the program writes.
            if ((wrong & ~asked) != 0 || asked >> kThirdPairs != 0) regular_ = false;
            packed[1 + third] = std::int64_t((asked & ~wrong) | wrong << kThirdPairs);
        }
        Add(spelling, packed);
    }
    bool Regular() const { return regular_; }
    void CountInto(Counter& counter) const {
        for (std::size_t row = 0; row < spellings_.size(); ++row)
            for (int pair = 0; pair < kPairs; ++pair) {
                const PairCount& count = counts_[row * kPairs + std::size_t(pair)];
                if (count.asked == 0) continue;
                const int f1 = pair / kTableSize + 1, f2 = pair % kTableSize + 1;
                counter.AddAnswers(spellings_[row], f1, f2, f1 * f2, count.asked, count.wrong);
            }
    }

private:
    static constexpr int kPairs = kTableSize * kTableSize;
    static constexpr int kThirdPairs = 3 * kTableSize;
    PairCount* Of(int spelling) {
        if (std::size_t(spelling) >= rowOf_.size()) rowOf_.resize(std::size_t(spelling) + 1, -1);
        int& row = rowOf_[std::size_t(spelling)];
        if (row < 0) {
            row = int(spellings_.size());
            spellings_.push_back(spelling);
            counts_.resize(counts_.size() + kPairs);
        }
        return counts_.data() + std::size_t(row) * kPairs;
    }
    std::vector<int> rowOf_;           // per spelling: its row, or -1
    std::vector<int> spellings_;       // per row
    std::vector<PairCount> counts_;    // kPairs per row
    bool regular_ = true;
};

// One spelling as typed, as one text.
QString SpellingKey(const QString& className, const QString& surname, const QString& firstName) {
    return className + u'\x1f' + surname + u'\x1f' + firstName;
}

// The wrong answers of each spelling's latest runs (all of its latest
// time), as typed: the page shows what its pupil typed.  One statement:
// the runs once for their latest time per spelling, then those runs by
// their time and their answers by their key (0.26 s at 100,000 runs in
// SQLite, a tenth of the page).
std::optional<SourceError> ReadLatestMistakes(const Connection& connection, const Where& where, std::uint32_t sourceNo,
                                              Counter& counter) {
    QSqlQuery query(connection.Database());
    if (auto failed = Prepare(connection, query,
            u"SELECT r.class_name, r.surname, r.first_name, r.finished_utc, r.run_id, a.question_no, a.factor1, a.factor2, "
            "a.typed_text FROM (SELECT r.class_name, r.surname, r.first_name, max(r.finished_utc) AS latest FROM runs r"_s +
                where.Clause() +
                // The names compared as texts made, so that the runs are found by their time's index.
                u" GROUP BY r.class_name, r.surname, r.first_name) m JOIN runs r ON r.finished_utc = m.latest AND "
                "r.class_name || '' = m.class_name AND r.surname || '' = m.surname AND r.first_name || '' = m.first_name "
                "JOIN answers a ON a.run_id = r.run_id WHERE a.typed_value <> a.product"_s,
            where))
        return failed;
    while (query.next()) {
        const int pupil = counter.Pupil(query.value(0).toString(), query.value(1).toString(), query.value(2).toString());
        if (pupil < 0) continue;
        counter.AddLatestMistake(pupil, UtcMs(query.value(3).toString()), query.value(4).toString(), sourceNo,
                                 {query.value(5).toInt(), query.value(6).toInt(), query.value(7).toInt(),
                                  query.value(8).toString()});
    }
    return connection.Finished(query);
}

std::optional<SourceError> CountSource(const Connection& connection, const Source& source, std::uint32_t sourceNo,
                                       bool several, const Filter& filter, Counter& counter, RunIds& ids,
                                       std::vector<DamagedRun>* damaged) {
    Where where;
    if (auto failed = Select(connection, source, filter, where)) return failed;
    if (where.nothing) return std::nullopt;
    const Where chosen = where;
    if (auto failed = LeaveOutDamaged(connection, where)) return failed;
    if (where.damagedLeftOut && damaged) {
        const std::size_t before = damaged->size();
        if (auto failed = ReadDamagedRuns(connection, source, chosen, filter, *damaged)) return failed;
        // A damaged copy of a run an earlier journal holds intact: that one
        // is counted, and the journals are named as disagreeing.
        if (several)
            damaged->erase(std::remove_if(damaged->begin() + std::ptrdiff_t(before), damaged->end(),
                                          [&](const DamagedRun& run) { return ids.TakenFrom(run.run.runId) >= 0; }),
                           damaged->end());
    }
    if (auto failed = ReadLatestMistakes(connection, where, sourceNo, counter)) return failed;
    // The runs: the page draws each with its time and grade.  From a server
    // they come per spelling in one text, "time offset grade,...", unless
    // their identifiers are needed too.
    std::vector<QString> skipped;
    // Whether the run is counted here: of several journals, only in the first that holds it.
    const auto take = [&](int pupil, const RunMark& mark, const QString& id) {
        if (!several) {
            counter.AddRun(pupil, mark);
            return true;
        }
        if (ids.TakenFrom(id) >= 0) {
            skipped.push_back(id);
            return false;
        }
        ids.Take(id, sourceNo);
        counter.AddRun(pupil, mark, id);
        return true;
    };
    // Each run's mark comes with the pairs it asked and got wrong, so that
    // one pass over the answers counts them all (but from a server among
    // several journals, which counts them per spelling and pair).
    RunPairs pairs;
    const bool withBits = IsSqlite(source) || !several;
    if (IsSqlite(source) || several) {
        const bool sqliteBits = IsSqlite(source);
        // How many runs each spelling has, so that a pupil's runs are kept
        // in room made for them when the spelling is first met.
        QHash<QString, qint64> expected;
        {
            QSqlQuery counts(connection.Database());
            if (auto failed = Prepare(connection, counts,
                    u"SELECT r.class_name, r.surname, r.first_name, count(*) FROM runs r"_s + where.Clause() +
                        u" GROUP BY r.class_name, r.surname, r.first_name"_s,
                    where))
                return failed;
            while (counts.next())
                expected.insert(SpellingKey(counts.value(0).toString(), counts.value(1).toString(), counts.value(2).toString()),
                                counts.value(3).toLongLong());
            if (auto failed = connection.Finished(counts)) return failed;
        }
        std::vector<bool> met;
        QSqlQuery runs(connection.Database());
        if (auto failed = Prepare(connection, runs,
                u"SELECT r.class_name, r.surname, r.first_name, r.finished_utc, r.utc_offset_minutes, r.grade, r.right_count, "_s +
                    (sqliteBits ? SqliteRunPairs() : u"NULL"_s) + (several ? u", r.run_id"_s : QString()) + u" FROM runs r"_s +
                    where.Clause() + ByTime(source),
                where))
            return failed;
        while (runs.next()) {
            const QString className = runs.value(0).toString(), surname = runs.value(1).toString(),
                          firstName = runs.value(2).toString();
            const int pupil = counter.Pupil(className, surname, firstName);
            if (pupil < 0) continue;
            if (std::size_t(pupil) >= met.size()) met.resize(std::size_t(pupil) + 1);
            if (!met[std::size_t(pupil)]) {
                met[std::size_t(pupil)] = true;
                counter.ExpectRuns(pupil, expected.value(SpellingKey(className, surname, firstName)));
            }
            if (!take(pupil, {UtcMs(runs.value(3).toString()), runs.value(4).toInt(), runs.value(5).toInt(), runs.value(6).toInt()},
                      several ? runs.value(8).toString() : QString()))
                continue;
            if (sqliteBits) {
                std::int64_t n[RunPairs::kSqliteFields] = {};
                int k = 0;
                for (const QStringView number : QStringView(runs.value(7).toString()).split(u' '))
                    if (k < RunPairs::kSqliteFields) n[k++] = number.toLongLong();
                pairs.AddSums(pupil, n);
            }
        }
        if (auto failed = connection.Finished(runs)) return failed;
    } else {
        // Each run's mark comes with the pairs it asked and got wrong, so
        // that one pass over the answers counts them all: over every answer
        // at once for the whole journal, else by the index of each chosen
        // run's identifier.
        const bool whole = !where.Chooses();
        if (whole) {
            QSqlQuery memory(connection.Database());
            (void)connection.Exec(memory, kServerMemory);
        }
        QSqlQuery runs(connection.Database());
        if (auto failed = Prepare(connection, runs,
                // Grouped by the characters' codes: the same groups, sorted
                // without the language's rules.
                u"SELECT r.class_name COLLATE \"C\", r.surname COLLATE \"C\", r.first_name COLLATE \"C\", "
                "string_agg(r.finished_utc || ' ' || r.utc_offset_minutes || ' ' || r.grade || ' ' || r.right_count "
                "|| ' ' || coalesce(m.pairs, '0 0 0 0'), ',' ORDER BY r.finished_utc COLLATE \"C\", r.run_id COLLATE \"C\") "
                "FROM runs r "_s +
                    (whole ? u"LEFT JOIN ("_s + ServerRunPairs(true) + u") m ON m.run_id = r.run_id"_s
                           : u"CROSS JOIN LATERAL ("_s + ServerRunPairs(false) + u") m"_s) +
                    where.Clause() + u" GROUP BY 1, 2, 3"_s,
                where))
            return failed;
        while (runs.next()) {
            const int pupil = counter.Pupil(runs.value(0).toString(), runs.value(1).toString(), runs.value(2).toString());
            if (pupil < 0) continue;
            const QString marks = runs.value(3).toString();
            counter.ExpectRuns(pupil, marks.count(u',') + 1);
            for (const QStringView mark : QStringView(marks).split(u',')) {
                // "time offset grade right [pairs]"; the time may hold a blank itself.
                std::int64_t n[3 + RunPairs::kFields] = {};
                const qsizetype timeEnds = SplitNumbers(mark, n, 3 + RunPairs::kFields);
                if (timeEnds < 0) continue;
                take(pupil, {UtcMs(mark.left(timeEnds).toString()), std::int32_t(n[0]), std::int32_t(n[1]),
                             std::int32_t(n[2])},
                     QString());
                pairs.Add(pupil, n + 3);
            }
        }
        if (auto failed = connection.Finished(runs)) return failed;
    }
    if (withBits && pairs.Regular()) {
        ids.Seal();
        pairs.CountInto(counter);
        return std::nullopt;
    }
    ids.Seal();
    if (!skipped.empty())
        if (auto failed = MarkSkipped(connection, skipped)) return failed;
    // The answers, counted by the journal per spelling and pair.
    const QString left = skipped.empty() ? QString() : u"r.run_id NOT IN (SELECT run_id FROM report_skipped)"_s;
    QSqlQuery facts(connection.Database());
    // Each spelling's pairs in one text, "factor1,factor2,product,asked,wrong ...".
    // A server groups them at once; SQLite groups by sorting, and sorts one
    // spelling at a time, each a small sort.
    Where twice = where;
    twice.values += where.values;
    // A pupil spelt several ways has got wrong what any spelling got wrong.
    const std::vector<QStringList> shared = counter.SpellingsOfSharedPupils();
    constexpr std::size_t kMostShared = 200;
    if (!IsSqlite(source) && !several && filter.pupil.isNull() && shared.size() <= kMostShared) {
        // A server counts the classes' pairs apart, and each pupil's only
        // for the pairs they got wrong: far fewer groups than every pupil's
        // every pair, and far fewer rows to send.  The groups are kept in the
        // server's memory rather than written out to disk (for this session
        // only; a server that refuses counts all the same, more slowly).
        {
            QSqlQuery memory(connection.Database());
            (void)connection.Exec(memory, kServerMemory);
        }
        {
        // The runs of a class the page shows under several classes are
        // counted by the class each spelling is shown under.
        const auto apart = counter.SpellingsOfClassesShownApart();
        if (!apart.empty())
            if (auto failed = ShownUnder(connection, apart)) return failed;
        QSqlQuery classes(connection.Database());
        if (auto failed = Prepare(connection, classes,
                u"SELECT class_name, shown, string_agg(pair, ' ') FROM (SELECT "_s +
                    (apart.empty() ? u"r.class_name, CAST(NULL AS integer) AS shown"_s
                                   : u"CASE WHEN s.shown IS NULL THEN r.class_name END AS class_name, s.shown"_s) +
                    u", a.factor1 || ',' || a.factor2 || "
                    "',' || min(a.product) || ',' || count(*) || ',' || "
                    "sum(CASE WHEN a.typed_value <> a.product THEN 1 ELSE 0 END) AS pair "
                    "FROM runs r JOIN answers a ON a.run_id = r.run_id"_s +
                    (apart.empty() ? QString()
                                   : u" LEFT JOIN report_shown s ON s.class_name = r.class_name AND s.surname = r.surname "
                                     "AND s.first_name = r.first_name"_s) +
                    where.Clause() + u" GROUP BY 1, 2, a.factor1, a.factor2) p GROUP BY class_name, shown"_s,
                where))
            return failed;
        while (classes.next()) {
            const int klass = classes.value(1).isNull() ? counter.Class(classes.value(0).toString()) : classes.value(1).toInt();
            if (klass < 0) continue;
            EachPair(classes.value(2).toString(), [&](int f1, int f2, int product, int asked, int wrong) {
                counter.AddClassAnswers(klass, f1, f2, product, asked, wrong);
            });
        }
        if (auto failed = connection.Finished(classes)) return failed;
        }
        if (auto failed = Prepare(connection, facts,
                u"SELECT w.class_name, w.surname, w.first_name, string_agg(w.pair, ' ') FROM (SELECT k.class_name, "
                "k.surname, k.first_name, k.factor1 || ',' || k.factor2 || ',' || min(a.product) || ',' || count(*) || "
                "',' || sum(CASE WHEN a.typed_value <> a.product THEN 1 ELSE 0 END) AS pair "
                "FROM runs r JOIN answers a ON a.run_id = r.run_id JOIN (SELECT DISTINCT r.class_name, r.surname, "
                "r.first_name, a.factor1, a.factor2 FROM runs r JOIN answers a ON a.run_id = r.run_id"_s +
                    where.Clause(u"a.typed_value <> a.product"_s) +
                    u") k ON k.class_name = r.class_name AND k.surname = r.surname AND k.first_name = r.first_name "
                    "AND k.factor1 = a.factor1 AND k.factor2 = a.factor2"_s +
                    where.Clause() +
                    u" GROUP BY k.class_name, k.surname, k.first_name, k.factor1, k.factor2) w "
                    "GROUP BY w.class_name, w.surname, w.first_name"_s,
                twice))
            return failed;
        QSet<int> sharedPupils;
        for (const QStringList& spelling : shared) sharedPupils.insert(counter.Pupil(spelling[0], spelling[1], spelling[2]));
        TakePairsOfEachSpelling(facts, counter, sharedPupils);
        if (auto failed = connection.Finished(facts)) return failed;
        facts.finish();
        if (shared.empty()) return std::nullopt;
        // Those pupils' every pair, by the spellings they were given.
        Where theirs = where;
        QStringList each;
        for (const QStringList& spelling : shared) {
            each << u"(r.class_name = ? AND r.surname = ? AND r.first_name = ?)"_s;
            theirs.values << spelling[0] << spelling[1] << spelling[2];
        }
        theirs.conditions << u'(' + each.join(u" OR "_s) + u')';
        QSqlQuery all(connection.Database());
        if (auto failed = Prepare(connection, all, ServerPairsOfEachSpelling(theirs.Clause()), theirs)) return failed;
        TakePairsOfEachSpelling(all, counter);
        return connection.Finished(all);
    } else if (!IsSqlite(source)) {
        if (auto failed = Prepare(connection, facts, ServerPairsOfEachSpelling(where.Clause(left)), where)) return failed;
    } else if (auto failed = Prepare(connection, facts,
            u"SELECT p.class_name, p.surname, p.first_name, "
            "(SELECT group_concat(pair, ' ') FROM (SELECT CAST(a.factor1 AS INTEGER) || ',' || CAST(a.factor2 AS INTEGER) "
            "|| ',' || CAST(min(a.product) AS INTEGER) || ',' || count(*) || ',' || "
            "sum(CASE WHEN a.typed_value <> a.product THEN 1 ELSE 0 END) AS pair "
            "FROM runs r CROSS JOIN answers a ON a.run_id = r.run_id"_s +
                where.Clause(u"r.class_name = p.class_name AND r.surname = p.surname AND r.first_name = p.first_name"_s +
                             (left.isEmpty() ? QString() : u" AND "_s + left)) +
                u" GROUP BY a.factor1, a.factor2)) "
                "FROM (SELECT DISTINCT r.class_name, r.surname, r.first_name FROM runs r"_s +
                where.Clause() + u") p"_s,
            twice))
        return failed;
    TakePairsOfEachSpelling(facts, counter);
    return connection.Finished(facts);
}

// One source's lines, read ahead by one.
struct Cursor {
    std::unique_ptr<Connection> connection;
    std::unique_ptr<QSqlQuery> query;
    std::uint32_t sourceNo = 0;
    bool atEnd = false;
    // The line read ahead.
    Run run;
    std::int64_t runMs = 0;
    bool damaged = false;  // RunLines: the run holds values the program never writes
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
const QString kRunColumns =
    u"r.run_id, r.finished_utc, r.utc_offset_minutes, r.first_name, r.surname, r.class_name, r.grade, r.right_count"_s;
constexpr int kRunColumnCount = 8;

void ReadRunColumns(const QSqlQuery& q, Cursor& c) {
    c.run.runId = q.value(0).toString();
    c.runMs = UtcMs(q.value(1).toString());
    c.run.finishedUtc = UtcTime(c.runMs);
    c.run.utcOffsetMinutes = q.value(2).toInt();
    c.run.firstName = q.value(3).toString();
    c.run.surname = q.value(4).toString();
    c.run.className = q.value(5).toString();
    c.run.grade = q.value(6).toInt();
    c.run.rightCount = q.value(7).toInt();
}

// Opens the cursor's source and chooses its runs.
std::optional<SourceError> OpenCursor(Cursor& c, const Source& source, std::uint32_t sourceNo, const Filter& filter,
                                      Where& where) {
    c.sourceNo = sourceNo;
    c.connection = std::make_unique<Connection>(source, false);
    if (auto failed = c.connection->Open()) return failed;
    MakeIndexes(*c.connection, source);
    // Damaged runs come in the lines too, told apart as they are read: one
    // pass over the journal rather than a second for them alone.
    return Select(*c.connection, source, filter, where);
}

// Gives the cursor its query; false, the cursor at its end, when its source
// holds no run of the choice.
bool Readable(Cursor& c, const Where& where) {
    c.query = std::make_unique<QSqlQuery>(c.connection->Database());
    c.atEnd = where.nothing;
    return !c.atEnd;
}

// Whether cursor a's run read ahead comes before b's: by time, then
// identifier; of the same run, the earlier source's first.
bool Before(const Cursor& a, const Cursor& b) {
    if (a.runMs != b.runMs) return a.runMs < b.runMs;
    if (a.run.runId != b.run.runId) return a.run.runId < b.run.runId;
    return a.sourceNo < b.sourceNo;
}

// The cursor whose run read ahead comes first; null when all are at their end.
Cursor* Earliest(std::vector<Cursor>& cursors) {
    Cursor* next = nullptr;
    for (Cursor& c : cursors)
        if (!c.atEnd && (!next || Before(c, *next))) next = &c;
    return next;
}

// A server's lines for the spreadsheet file: a row per run, in order of
// time, its answers in two columns, "question factor1 factor2 product typed
// ..." and the typed texts as an array.  A row per answer would cost the
// server a sort of every answer and the client a result per answer; each
// run's answers come by the index of its identifier (InQuestionOrder()
// puts them in the order asked).
QString ServerLines(const Where& where) {
    // Both aggregates take the run's answers in one order, the order they
    // were read in: the program puts them in question order itself, which
    // spares the server a sort for each run.
    return u"SELECT "_s + kRunColumns +
           u", p.numbers, p.texts FROM runs r CROSS JOIN LATERAL (SELECT string_agg(concat_ws(' ', a.question_no, "
           "a.factor1, a.factor2, a.product, a.typed_value), ' ') AS numbers, "
           "array_agg(a.typed_text) AS texts FROM answers a WHERE a.run_id = r.run_id) p"_s +
           where.Clause(u"p.numbers IS NOT NULL"_s) +
           u" ORDER BY r.finished_utc COLLATE \"C\", r.run_id COLLATE \"C\""_s;
}

// A run's answers and what was typed for each, as a server read them, put
// in question order.
void InQuestionOrder(std::vector<Answer>& answers, std::vector<QString>& texts) {
    const auto byQuestion = [](const Answer& a, const Answer& b) { return a.questionNo < b.questionNo; };
    if (std::is_sorted(answers.begin(), answers.end(), byQuestion)) return;
    std::vector<std::size_t> order(answers.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return byQuestion(answers[a], answers[b]); });
    std::vector<Answer> sortedAnswers;
    std::vector<QString> sortedTexts;
    for (const std::size_t i : order) {
        sortedAnswers.push_back(answers[i]);
        sortedTexts.push_back(std::move(texts[i]));
    }
    answers = std::move(sortedAnswers);
    texts = std::move(sortedTexts);
}

// The elements of an array of texts as PostgreSQL writes it: {a,"b c","d\"e"}.
void ArrayElements(QStringView array, std::vector<QString>& out) {
    out.clear();
    qsizetype i = 1;  // past '{'
    const qsizetype end = array.size() - 1;  // at '}'
    while (i < end) {
        QString element;
        if (array[i] == u'"') {
            for (++i; i < end && array[i] != u'"'; ++i) {
                if (array[i] == u'\\' && i + 1 < end) ++i;
                element += array[i];
            }
            ++i;  // past the closing quote
        } else {
            const qsizetype from = i;
            while (i < end && array[i] != u',') ++i;
            element = array.mid(from, i - from).toString();
        }
        out.push_back(std::move(element));
        ++i;  // past ','
    }
}

}  // namespace

std::optional<SourceError> ReadSummary(const std::vector<Source>& sources, const Filter& filter, Summary& out,
                                       const RosterIndex* list, std::vector<DamagedRun>* damaged) {
    if (damaged) damaged->clear();
    Counter counter(filter, list);
    RunIds ids;
    for (std::uint32_t i = 0; i < sources.size(); ++i) {
        Connection connection(sources[i], false);
        if (auto failed = connection.Open()) return failed;
        MakeIndexes(connection, sources[i]);
        if (auto failed = CountSource(connection, sources[i], i, sources.size() > 1, filter, counter, ids, damaged))
            return failed;
    }
    if (damaged) SortDamaged(*damaged);
    out = counter.Finish();
    return std::nullopt;
}

struct AnswerLines::State {
    Filter filter;
    bool several = false;
    std::vector<QString> journals;  // Source::Name() of each
    std::uint32_t source = 0;
    RunIds ids;
    std::vector<Cursor> cursors;
    Cursor* current = nullptr;  // whose line is the current one
    Run run;
    Answer answer;
    QString typed;
    bool newRun = false;
    std::optional<SourceError> failure;

    // Reads the cursor's next line; false at its end or on a failure.
    bool Advance(Cursor& c) {
        QSqlQuery& q = *c.query;
        if (c.atEnd) return false;
        if (c.nextAnswer < c.answers.size()) {
            c.answer = c.answers[c.nextAnswer];
            c.typed = std::move(c.texts[c.nextAnswer]);
            ++c.nextAnswer;
            c.newRun = false;
            return true;
        }
        if (!q.next()) {
            c.atEnd = true;
            if (auto failed = c.connection->Finished(q)) failure = failed;
            return false;
        }
        const QString id = q.value(0).toString();
        c.newRun = c.packed || id != c.run.runId;
        if (c.newRun) ReadRunColumns(q, c);
        constexpr int k = kRunColumnCount;
        if (c.packed) {
            const QString numbers = q.value(k).toString();
            ArrayElements(q.value(k + 1).toString(), c.texts);
            c.answers.clear();
            int field = 0;
            Answer read;
            for (const QStringView number : QStringView(numbers).split(u' ')) {
                switch (field) {
                case 0: read.questionNo = number.toInt(); break;
                case 1: read.factor1 = number.toInt(); break;
                case 2: read.factor2 = number.toInt(); break;
                case 3: read.product = number.toInt(); break;
                default:
                    read.wrong = number.toLongLong() != read.product;
                    c.answers.push_back(read);
                }
                field = (field + 1) % 5;
            }
            c.texts.resize(c.answers.size());
            InQuestionOrder(c.answers, c.texts);
            c.answer = c.answers.front();
            c.typed = std::move(c.texts.front());
            c.nextAnswer = 1;
            return true;
        }
        c.answer.questionNo = q.value(k).toInt();
        c.answer.factor1 = q.value(k + 1).toInt();
        c.answer.factor2 = q.value(k + 2).toInt();
        c.answer.product = q.value(k + 3).toInt();
        c.answer.wrong = q.value(k + 4).toLongLong() != c.answer.product;
        c.typed = q.value(k + 5).toString();
        return true;
    }

    // Whether the run read ahead is one of this source's in the report.
    bool Wanted(const Cursor& c) const {
        if (!filter.SelectsNames(c.run.className, c.run.surname, c.run.firstName)) return false;
        return !several || ids.TakenFrom(c.run.runId) == std::int64_t(c.sourceNo);
    }

    // Moves past runs not wanted to the first line of the next wanted run.
    void SkipToWanted(Cursor& c) {
        while (!c.atEnd && !Wanted(c)) {
            while (Advance(c) && !c.newRun) {
            }
        }
    }
};

AnswerLines::AnswerLines() : state_(std::make_unique<State>()) {}
AnswerLines::~AnswerLines() = default;

std::optional<SourceError> AnswerLines::Open(const std::vector<Source>& sources, const Filter& filter) {
    State& s = *state_;
    s.filter = filter;
    s.several = sources.size() > 1;
    for (const Source& source : sources) s.journals.push_back(source.Name());
    std::vector<Where> wheres(sources.size());
    for (std::uint32_t i = 0; i < sources.size(); ++i) {
        Cursor& c = s.cursors.emplace_back();
        if (auto failed = OpenCursor(c, sources[i], i, filter, wheres[i])) return failed;
        if (!s.several || wheres[i].nothing) continue;
        // Which source each run is taken from: the first that holds it.
        QSqlQuery runs(c.connection->Database());
        if (auto failed = Prepare(*c.connection, runs,
                u"SELECT r.run_id, r.class_name, r.surname, r.first_name FROM runs r"_s + wheres[i].Clause(), wheres[i]))
            return failed;
        while (runs.next()) {
            if (!filter.SelectsNames(runs.value(1).toString(), runs.value(2).toString(), runs.value(3).toString()))
                continue;
            const QString id = runs.value(0).toString();
            if (s.ids.TakenFrom(id) < 0) s.ids.Take(id, i);
        }
        if (auto failed = c.connection->Finished(runs)) return failed;
        s.ids.Seal();
    }
    for (std::uint32_t i = 0; i < sources.size(); ++i) {
        Cursor& c = s.cursors[i];
        if (!Readable(c, wheres[i])) continue;
        c.packed = !IsSqlite(sources[i]);
        if (c.packed) {
            if (auto failed = Prepare(*c.connection, *c.query, ServerLines(wheres[i]), wheres[i])) return failed;
        } else if (auto failed = Prepare(*c.connection, *c.query,
                u"SELECT "_s + kRunColumns +
                    u", a.question_no, a.factor1, a.factor2, a.product, a.typed_value, a.typed_text FROM runs r "_s +
                    // The runs in the order of their index by time, each one's
                    // answers after it, instead of sorting them all.
                    u"CROSS JOIN answers a ON a.run_id = r.run_id"_s +
                    wheres[i].Clause() + ByTime(sources[i]) + u", a.question_no"_s,
                wheres[i]))
            return failed;
        s.Advance(c);
        if (s.failure) return s.failure;
        s.SkipToWanted(c);
        if (s.failure) return s.failure;
    }
    return std::nullopt;
}

bool AnswerLines::Next() {
    State& s = *state_;
    if (s.failure) return false;
    if (Cursor* c = s.current) {
        // The current run's next answer, from the same source.
        if (s.Advance(*c) && !c->newRun) {
            s.answer = c->answer;
            std::swap(s.typed, c->typed);
            s.newRun = false;
            return true;
        }
        if (s.failure) return false;
        s.SkipToWanted(*c);
        if (s.failure) return false;
    }
    // The earliest of the runs read ahead.
    Cursor* next = Earliest(s.cursors);
    s.current = next;
    if (!next) return false;
    s.run = next->run;
    s.answer = next->answer;
    std::swap(s.typed, next->typed);
    s.newRun = true;
    s.source = next->sourceNo;
    return true;
}

const Run& AnswerLines::CurrentRun() const { return state_->run; }
const QString& AnswerLines::CurrentJournal() const { return state_->journals[state_->source]; }
const Answer& AnswerLines::CurrentAnswer() const { return state_->answer; }
QStringView AnswerLines::TypedText() const { return state_->typed; }
bool AnswerLines::NewRun() const { return state_->newRun; }
const std::optional<SourceError>& AnswerLines::Failure() const { return state_->failure; }

struct RunLines::State {
    Filter filter;
    const RunSurvey* survey = nullptr;
    std::vector<QString> journals;  // Source::Name() of each
    std::vector<Cursor> cursors;
    bool damaged = false;
    std::uint32_t source = 0;
    Run run;
    std::optional<SourceError> failure;

    // Reads the cursor's next run of the filter's; false at its end or on a
    // failure.
    bool Advance(Cursor& c) {
        QSqlQuery& q = *c.query;
        while (!c.atEnd) {
            if (!q.next()) {
                c.atEnd = true;
                if (auto failed = c.connection->Finished(q)) failure = failed;
                return false;
            }
            ReadRunColumns(q, c);
            c.damaged = !c.damagedIds.isEmpty() && c.damagedIds.contains(c.run.runId);
            if (survey && !survey->ReadFrom(c.run.runId, c.sourceNo)) continue;
            if (filter.SelectsNames(c.run.className, c.run.surname, c.run.firstName)) return true;
        }
        return false;
    }
};

RunLines::RunLines() : state_(std::make_unique<State>()) {}
RunLines::~RunLines() = default;

std::optional<SourceError> RunLines::Open(const std::vector<Source>& sources, const Filter& filter,
                                          const RunSurvey* survey) {
    State& s = *state_;
    s.filter = filter;
    s.survey = survey;
    for (const Source& source : sources) s.journals.push_back(source.Name());
    // Every source is opened before any is read, as the answers are.
    std::vector<Where> wheres(sources.size());
    for (std::uint32_t i = 0; i < sources.size(); ++i)
        if (auto failed = OpenCursor(s.cursors.emplace_back(), sources[i], i, filter, wheres[i])) return failed;
    for (std::uint32_t i = 0; i < sources.size(); ++i) {
        Cursor& c = s.cursors[i];
        if (!Readable(c, wheres[i])) continue;
        // The damaged runs come in the lines, told apart by identifier.
        Where asRead = wheres[i];
        if (auto failed = LeaveOutDamaged(*c.connection, asRead, &c.damagedIds)) return failed;
        if (auto failed = Prepare(*c.connection, *c.query,
                u"SELECT "_s + kRunColumns + u" FROM runs r"_s + wheres[i].Clause() + ByTime(sources[i]),
                wheres[i]))
            return failed;
        s.Advance(c);
        if (s.failure) return s.failure;
    }
    return std::nullopt;
}

bool RunLines::Next() {
    State& s = *state_;
    if (s.failure) return false;
    Cursor* next = Earliest(s.cursors);
    if (!next) return false;
    const std::int64_t ms = next->runMs;
    std::swap(s.run, next->run);
    s.damaged = next->damaged;
    s.source = next->sourceNo;
    s.Advance(*next);
    // The copies of this run in later sources are passed over: every source
    // is read in the same order, so they are what those read ahead now.
    const auto same = [&](const Cursor& c) { return !c.atEnd && c.runMs == ms && c.run.runId == s.run.runId; };
    for (Cursor& c : s.cursors)
        while (same(c)) s.Advance(c);
    return !s.failure;
}

const Run& RunLines::CurrentRun() const { return state_->run; }
bool RunLines::CurrentDamaged() const { return state_->damaged; }
const QString& RunLines::CurrentJournal() const { return state_->journals[state_->source]; }
const std::optional<SourceError>& RunLines::Failure() const { return state_->failure; }

namespace {

// One journal's spellings with their runs, counted by the journal itself.
std::optional<SourceError> CountSpellings(const Connection& connection, const Where& where, const Filter& filter,
                                          std::vector<RunSurvey::Spelling>& out) {
    QSqlQuery counts(connection.Database());
    if (auto failed = Prepare(connection, counts,
            u"SELECT r.class_name, r.surname, r.first_name, count(*) FROM runs r"_s + where.Clause() +
                u" GROUP BY r.class_name, r.surname, r.first_name"_s,
            where))
        return failed;
    while (counts.next()) {
        RunSurvey::Spelling spelling{counts.value(0).toString(), counts.value(1).toString(), counts.value(2).toString(),
                                     counts.value(3).toLongLong()};
        if (filter.SelectsNames(spelling.className, spelling.surname, spelling.firstName))
            out.push_back(std::move(spelling));
    }
    return connection.Finished(counts);
}

// A run of several journals as the survey keeps it while it reads: the
// first journal that holds it and the digest of its values there.
struct Surveyed {
    std::uint32_t source = 0;
    std::size_t digest = 0;
};

}  // namespace

std::optional<SourceError> RunSurvey::Read(const std::vector<Source>& sources, const Filter& filter) {
    spellings_.clear();
    conflicts_.clear();
    if (sources.size() == 1) {
        Connection connection(sources[0], false);
        if (auto failed = connection.Open()) return failed;
        Where where;
        if (auto failed = Select(connection, sources[0], filter, where)) return failed;
        if (where.nothing) return std::nullopt;
        if (auto failed = LeaveOutDamaged(connection, where)) return failed;
        return CountSpellings(connection, where, filter, spellings_);
    }
    QHash<QString, Surveyed> runs;
    QHash<QString, std::uint32_t> spellingOf;
    for (std::uint32_t i = 0; i < sources.size(); ++i) {
        Connection connection(sources[i], false);
        if (auto failed = connection.Open()) return failed;
        Where where;
        if (auto failed = Select(connection, sources[i], filter, where)) return failed;
        if (where.nothing) continue;
        // A damaged copy of a run is compared as any other; it weighs in
        // no spelling.
        QSet<QString> damaged;
        Where asCounted = where;
        if (auto failed = LeaveOutDamaged(connection, asCounted, &damaged)) return failed;
        QSqlQuery query(connection.Database());
        if (auto failed = Prepare(connection, query,
                u"SELECT r.run_id, r.class_name, r.surname, r.first_name, r.finished_utc, r.utc_offset_minutes, "
                "r.grade, r.right_count FROM runs r"_s + where.Clause(),
                where))
            return failed;
        while (query.next()) {
            const QString className = query.value(1).toString(), surname = query.value(2).toString(),
                          firstName = query.value(3).toString();
            if (!filter.SelectsNames(className, surname, firstName)) continue;
            // The time as a moment: a copy keeps it however a journal writes it.
            const std::size_t digest = qHashMulti(0, className, surname, firstName, UtcMs(query.value(4).toString()),
                                                  query.value(5).toLongLong(), query.value(6).toLongLong(),
                                                  query.value(7).toLongLong());
            const QString id = query.value(0).toString();
            const auto found = runs.constFind(id);
            if (found != runs.cend()) {
                if (found->digest == digest || found->source == i) continue;
                Conflict& conflict = conflicts_[id];
                conflict.first = found->source;
                if (conflict.journals.isEmpty()) conflict.journals << sources[found->source].Name();
                if (!conflict.journals.contains(sources[i].Name())) conflict.journals << sources[i].Name();
                continue;
            }
            runs.insert(id, {i, digest});
            if (!damaged.isEmpty() && damaged.contains(id)) continue;
            const QString key = SpellingKey(className, surname, firstName);
            auto spelling = spellingOf.constFind(key);
            if (spelling == spellingOf.cend()) {
                spelling = spellingOf.insert(key, std::uint32_t(spellings_.size()));
                spellings_.push_back({className, surname, firstName, 0});
            }
            ++spellings_[*spelling].runs;
        }
        if (auto failed = connection.Finished(query)) return failed;
    }
    return std::nullopt;
}

std::vector<RunConflict> RunSurvey::Conflicts() const {
    std::vector<RunConflict> all;
    for (auto it = conflicts_.cbegin(); it != conflicts_.cend(); ++it) all.push_back({it.key(), it->journals});
    std::sort(all.begin(), all.end(), [](const RunConflict& a, const RunConflict& b) { return a.runId < b.runId; });
    return all;
}

std::optional<SourceError> ReadNamedRuns(const Source& source, const Filter& filter,
                                         const std::function<void(const NamedRun&)>& take) {
    Connection connection(source, false);
    if (auto failed = connection.Open()) return failed;
    Where where;
    if (auto failed = Select(connection, source, filter, where)) return failed;
    if (where.nothing) return std::nullopt;
    QSqlQuery runs(connection.Database());
    if (auto failed = Prepare(connection, runs,
            u"SELECT r.run_id, r.class_name, r.surname, r.first_name FROM runs r"_s + where.Clause(), where))
        return failed;
    NamedRun run;
    while (runs.next()) {
        run.runId = runs.value(0).toString();
        run.className = runs.value(1).toString();
        run.surname = runs.value(2).toString();
        run.firstName = runs.value(3).toString();
        if (filter.SelectsNames(run.className, run.surname, run.firstName)) take(run);
    }
    return connection.Finished(runs);
}

namespace {

// How long erasing waits, beyond each try's wait for the file, for another
// program to let go of the write-ahead log: a report that reads, the pupils'
// program keeping a run.
constexpr auto kLogHeldBound = std::chrono::seconds(6);

// The erased rows' pages, overwritten, are in the write-ahead log; the old
// ones, names and all, stay in the file until the log is copied back into it
// and emptied, which another connection reading the journal holds back.
// Tried again within kLogHeldBound; then the teacher is told.
std::optional<SourceError> EmptyTheLog(const Source& source, QSqlDatabase db) {
    const auto until = std::chrono::steady_clock::now() + kLogHeldBound;
    for (;;) {
        QSqlQuery checkpoint(db);
        // (busy, frames in the log, frames copied back): 0, 0, 0 once the
        // log is copied back and empty.
        if (checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) && checkpoint.next() &&
            checkpoint.value(0).toInt() == 0 && checkpoint.value(1).toInt() <= 0)
            return std::nullopt;
        if (std::chrono::steady_clock::now() >= until) break;
        QThread::msleep(100);
    }
    const QString why = QStringLiteral("журнал открыт другой программой");
    return SourceError{QStringLiteral("попытки удалены, но их прежние строки с именем ученика остаются в файле %1 и "
                                      "в его журнале предзаписи (%1-wal), пока другая программа держит журнал открытым; "
                                      "когда она закроется, они затрутся")
                           .arg(source.location),
                       source.kind, source.Name(), why, SourceError::Trouble::Busy};
}

}  // namespace

std::optional<SourceError> DeleteRuns(const std::vector<Source>& sources, const std::vector<QString>& runIds,
                                      std::vector<qint64>* deleted) {
    deleted->clear();
    // The identifiers go as one value, a JSON array, so that one statement
    // per table erases them all.
    QJsonArray array;
    for (const QString& id : runIds) array.append(id);
    const QString ids = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
    std::optional<SourceError> held;
    for (const Source& source : sources) {
        qint64 erased = 0;
        Connection connection(source, true);
        if (auto failed = connection.Open()) return failed;
        QSqlDatabase db = connection.Database();
        const bool sqlite = IsSqlite(source);
        QSqlQuery query(db);
        // An erased pupil's names and answers are overwritten in the file,
        // not just unlinked from it.
        // The pupil's computer marks the runs it has delivered to the
        // server; the marks go with the runs.
        if (sqlite)
            for (const char* pragma : {"PRAGMA secure_delete = ON", "PRAGMA foreign_keys = ON"})
                if (auto failed = connection.Exec(query, QString::fromLatin1(pragma))) return failed;
        const QString listed = sqlite ? u"run_id IN (SELECT value FROM json_each(?))"_s
                                      : u"run_id IN (SELECT json_array_elements_text(CAST(? AS json)))"_s;
        if (!db.transaction()) return Failure(source, db.lastError());
        for (const char* table : {"answers", "runs"}) {
            QSqlQuery erase(db);
            if (!erase.prepare(u"DELETE FROM "_s + QString::fromLatin1(table) + u" WHERE "_s + listed)) {
                const SourceError failed = Failure(source, erase.lastError());
                db.rollback();
                return failed;
            }
            erase.bindValue(0, ids);
            if (auto failed = connection.Exec(erase)) return db.rollback(), failed;
            if (!qstrcmp(table, "runs")) erased = erase.numRowsAffected();
        }
        if (!db.commit()) {
            const SourceError failed = Failure(source, db.lastError());
            db.rollback();
            return failed;
        }
        deleted->push_back(erased);
        // The other journals are erased all the same; the first that keeps
        // old rows in its log is named at the end.
        if (sqlite && !held)
            if (auto kept = EmptyTheLog(source, db)) held = kept;
    }
    return held;
}

QString Source::Name() const {
    if (kind == Kind::SqliteFile) return location;
    // The server by what says where it is, as libpq reads the string; the
    // password, and what may be pieces of it, stay out of every message.
    const journal::ServerName name = journal::NameServer(location);
    if (!name.parsed) return QStringLiteral("(строка подключения не по правилам libpq)");
    if (name.text.isEmpty())
        return name.suspect ? QStringLiteral("(адрес в строке подключения не разобрать)") : QStringLiteral("(по умолчанию libpq)");
    return name.text;
}

}  // namespace report
