#include "journals.h"

#include "database.h"
#include "journal/postgres.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <numeric>

using namespace Qt::StringLiterals;

namespace report {

bool Filter::Selects(const Run& run) const {
    if (!className.isNull() && AsNamed(run.className) != AsNamed(className)) return false;
    if (!pupil.isNull() && PupilName(run.firstName, run.surname) != AsNamed(pupil)) return false;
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
            const QString cause = Cause(source_, error);
            return Failure(source_, journal::RepeatsSecret(cause, source_.location)
                                        ? QStringLiteral("сервер отказал (его ответ повторяет строку подключения)")
                                        : cause);
        }
        return Failure(source_, error);
    }
    // The opener's line, as the report words it.
    QString ServerCause(const QString& problem) const {
        if (journal::NameServer(source_.location).suspect)
            return QStringLiteral("в строке подключения нет годного адреса сервера (в адресе postgresql:// знак @"
                                  " в пароле пишется %40, а знак / — %2F)");
        static const QString prefix = QStringLiteral("cannot connect to the journal's server");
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

struct Merge {
    Runs& out;
    QHash<QString, std::uint32_t> index;  // run identifier -> position in out.runs
    std::vector<std::uint32_t> owner;     // the source each run was taken from
};

std::optional<SourceError> ReadSourceRuns(const Connection& connection, std::uint32_t sourceNo, const Filter& filter,
                                          Merge& merge) {
    QSqlQuery runs(connection.Database());
    runs.setForwardOnly(true);
    if (auto failed = connection.Exec(runs, QStringLiteral(
            "SELECT run_id, finished_utc, utc_offset_minutes, first_name, surname, class_name, right_count, grade "
            "FROM runs")))
        return failed;
    while (runs.next()) {
        Run run;
        run.runId = runs.value(0).toString();
        run.finishedUtc = QDateTime::fromString(runs.value(1).toString(), Qt::ISODateWithMs);
        run.utcOffsetMinutes = runs.value(2).toInt();
        run.firstName = runs.value(3).toString();
        run.surname = runs.value(4).toString();
        run.className = runs.value(5).toString();
        run.rightCount = runs.value(6).toInt();
        run.grade = runs.value(7).toInt();
        if (!filter.Selects(run) || merge.index.contains(run.runId)) continue;
        merge.index.insert(run.runId, std::uint32_t(merge.out.runs.size()));
        merge.owner.push_back(sourceNo);
        merge.out.runs.push_back(std::move(run));
    }
    return connection.Finished(runs);
}

// Runs by time; the index and the owners follow.
void OrderRuns(Merge& merge) {
    std::vector<Run>& runs = merge.out.runs;
    std::vector<std::uint32_t> order(runs.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const Run& x = runs[a];
        const Run& y = runs[b];
        if (x.finishedUtc != y.finishedUtc) return x.finishedUtc < y.finishedUtc;
        return x.runId < y.runId;
    });
    std::vector<Run> sorted;
    std::vector<std::uint32_t> owner;
    sorted.reserve(order.size());
    owner.reserve(order.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) {
        sorted.push_back(std::move(runs[order[i]]));
        owner.push_back(merge.owner[order[i]]);
        merge.index[sorted.back().runId] = i;
    }
    runs = std::move(sorted);
    merge.owner = std::move(owner);
}

std::optional<SourceError> ReadSourceAnswers(const Connection& connection, std::uint32_t sourceNo, Detail detail,
                                             const Merge& merge, AnswerSink& sink) {
    const bool texts = detail == Detail::AnswersWithTexts;
    QSqlQuery answers(connection.Database());
    answers.setForwardOnly(true);
    if (auto failed = connection.Exec(answers, texts
            ? QStringLiteral("SELECT run_id, question_no, factor1, factor2, product, typed_value, typed_text FROM answers")
            : QStringLiteral("SELECT run_id, question_no, factor1, factor2, product, typed_value FROM answers")))
        return failed;
    // A run's answers come one after the other, so the identifier is looked
    // up once per run.
    QString lastId;
    std::int64_t lastRun = -1;
    QString typed;
    while (answers.next()) {
        const QString id = answers.value(0).toString();
        if (id != lastId) {
            const auto found = merge.index.constFind(id);
            lastRun = found != merge.index.cend() && merge.owner[*found] == sourceNo ? std::int64_t(*found) : -1;
            lastId = id;
        }
        if (lastRun < 0) continue;
        Answer answer;
        answer.run = std::uint32_t(lastRun);
        answer.questionNo = answers.value(1).toInt();
        answer.factor1 = answers.value(2).toInt();
        answer.factor2 = answers.value(3).toInt();
        answer.product = answers.value(4).toInt();
        answer.wrong = answers.value(5).toLongLong() != answer.product;
        if (texts) typed = answers.value(6).toString();
        sink.Take(answer, typed);
    }
    return connection.Finished(answers);
}

// Keeps the answers in the runs, then orders them by run and question.
class Keeper final : public AnswerSink {
public:
    explicit Keeper(Runs& runs) : runs_(runs) {}
    void Begin(const Runs& runs) override { runs_.answers.reserve(runs.runs.size() * 20); }
    void Take(const Answer& answer, QStringView typedText) override {
        Answer& kept = runs_.answers.emplace_back(answer);
        kept.textBegin = std::uint32_t(runs_.typedTexts.size());
        kept.textSize = std::uint32_t(typedText.size());
        runs_.typedTexts += typedText;
    }
    void Finish() {
        std::sort(runs_.answers.begin(), runs_.answers.end(), [](const Answer& a, const Answer& b) {
            return a.run != b.run ? a.run < b.run : a.questionNo < b.questionNo;
        });
        for (std::uint32_t i = 0; i < runs_.answers.size(); ++i) {
            Run& run = runs_.runs[runs_.answers[i].run];
            if (run.answersCount == 0) run.answersBegin = i;
            ++run.answersCount;
        }
    }

private:
    Runs& runs_;
};

std::optional<SourceError> Read(const std::vector<Source>& sources, const Filter& filter, Detail detail, Runs& out,
                                AnswerSink* sink) {
    out = {};
    Merge merge{out, {}, {}};
    // Every journal stays open until its answers are read: all runs are
    // known before the first answer, so each answer finds its run.
    std::vector<std::unique_ptr<Connection>> connections;
    for (std::uint32_t i = 0; i < sources.size(); ++i) {
        connections.push_back(std::make_unique<Connection>(sources[i], false));
        if (auto failed = connections.back()->Open()) return failed;
        if (auto failed = ReadSourceRuns(*connections.back(), i, filter, merge)) return failed;
    }
    OrderRuns(merge);
    if (detail == Detail::RunsOnly || !sink) return std::nullopt;
    sink->Begin(out);
    for (std::uint32_t i = 0; i < sources.size(); ++i)
        if (auto failed = ReadSourceAnswers(*connections[i], i, detail, merge, *sink)) return failed;
    return std::nullopt;
}

}  // namespace

std::optional<SourceError> ReadRuns(const std::vector<Source>& sources, const Filter& filter, Detail detail, Runs& out) {
    Keeper keeper(out);
    auto failed = Read(sources, filter, detail, out, &keeper);
    if (!failed && detail != Detail::RunsOnly) keeper.Finish();
    return failed;
}

std::optional<SourceError> ReadRuns(const std::vector<Source>& sources, const Filter& filter, Detail detail, Runs& out,
                                    AnswerSink& sink) {
    return Read(sources, filter, detail, out, &sink);
}

std::optional<SourceError> DeleteRuns(const std::vector<Source>& sources, const std::vector<QString>& runIds) {
    for (const Source& source : sources) {
        Connection connection(source, true);
        if (auto failed = connection.Open()) return failed;
        QSqlDatabase db = connection.Database();
        const bool sqlite = source.kind == Source::Kind::SqliteFile;
        QSqlQuery query(db);
        // An erased pupil's names and answers are overwritten in the file,
        // not just unlinked from it.
        // The pupil's computer marks the runs it has delivered to the
        // server; the marks go with the runs.
        if (sqlite)
            for (const char* pragma : {"PRAGMA secure_delete = ON", "PRAGMA foreign_keys = ON"})
                if (auto failed = connection.Exec(query, QString::fromLatin1(pragma))) return failed;
        if (!db.transaction()) return Failure(source, db.lastError());
        QSqlQuery answers(db);
        QSqlQuery runs(db);
        answers.prepare(QStringLiteral("DELETE FROM answers WHERE run_id = ?"));
        runs.prepare(QStringLiteral("DELETE FROM runs WHERE run_id = ?"));
        for (const QString& id : runIds) {
            answers.bindValue(0, id);
            runs.bindValue(0, id);
            if (auto failed = connection.Exec(answers)) return db.rollback(), failed;
            if (auto failed = connection.Exec(runs)) return db.rollback(), failed;
        }
        if (!db.commit()) {
            const SourceError failed = Failure(source, db.lastError());
            db.rollback();
            return failed;
        }
        // The write-ahead log still holds the old pages until it is
        // checkpointed and emptied.
        if (sqlite) query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    return std::nullopt;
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
