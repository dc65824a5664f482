// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/history.h"

#include <QMetaType>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <tuple>

#include "journal/advice.h"
#include "journal/connection.h"
#include "journal/postgres.h"
#include "roster/matching.h"

namespace journal {

namespace {

QString Text(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The server's statement_timeout for pupil_facts: the window's bound less
// the start-up, so that the server's own error comes before the bound.
constexpr int kHistoryStatementMs = 2000;
// More answers than a pupil gives in years of daily practice: a server that
// sends more is not answering as pupil_facts does.
constexpr int kMostServerAnswers = 500000;

bool IsMoment(const QString& text) {
    static const QRegularExpression moment(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));
    return moment.match(text).hasMatch();
}

bool IsFactor(const QVariant& value, int* factor) {
    bool ok = false;
    *factor = value.toInt(&ok);
    return value.metaType().id() == QMetaType::Int && ok && *factor >= 1 && *factor <= 9;
}

// One row of pupil_facts (factor1, factor2, answered_utc, is_right,
// answer_ms): false when it is none that the function gives.
bool ReadFact(const QSqlQuery& query, PastAnswer* past) {
    if (!IsFactor(query.value(0), &past->factor1) || !IsFactor(query.value(1), &past->factor2)) return false;
    const QVariant moment = query.value(2), right = query.value(3), ms = query.value(4);
    if (moment.metaType().id() != QMetaType::QString || !IsMoment(moment.toString())) return false;
    past->answeredUtc = moment.toString().toStdString();
    if (right.isNull() || right.metaType().id() != QMetaType::Bool) return false;
    past->right = right.toBool();
    if (ms.isNull()) return true;
    bool ok = false;
    const qlonglong milliseconds = ms.toLongLong(&ok);
    // Qt's PostgreSQL driver gives a bigint as an unsigned one.
    const int type = ms.metaType().id();
    if ((type != QMetaType::LongLong && type != QMetaType::ULongLong) || !ok || milliseconds < 0) return false;
    past->milliseconds = milliseconds;
    return true;
}

// Why the server gave no answers to pupil_facts, in a line.
QString RefusalText(const QSqlError& error) {
    const QString code = error.nativeErrorCode();
    const QString words = ServerWords(error);
    if (code == QStringLiteral("42883") || code == QStringLiteral("42P01"))
        return QStringLiteral("на сервере нет функции pupil_facts — владелец базы выполняет server-setup.sql этой версии "
                              "(%1)")
            .arg(words);
    if (code == QStringLiteral("42501"))
        return QStringLiteral("учётной записи не разрешено выполнять pupil_facts: владелец базы её отключил (%1)").arg(words);
    return QStringLiteral("сервер не выполнил pupil_facts: ") + Advice(error);
}

// The statement on the open connection, under the watch.
bool QueryFacts(QSqlDatabase db, ServerWatch& watch, const Pupil& pupil, std::vector<PastAnswer>* answers, QString* problem) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    watch.ArmForStatement();
    bool ran = query.prepare(QStringLiteral("SELECT factor1, factor2, answered_utc, is_right, answer_ms"
                                            " FROM pupil_facts(?, ?, ?)"));
    if (ran) {
        query.addBindValue(Text(pupil.className));
        query.addBindValue(Text(pupil.surname));
        query.addBindValue(Text(pupil.firstName));
        ran = query.exec();
    }
    bool sound = true;
    while (ran && sound && query.next()) {
        PastAnswer past;
        sound = ReadFact(query, &past) && answers->size() < std::size_t(kMostServerAnswers);
        answers->push_back(std::move(past));
    }
    const bool cut = watch.Cut();
    watch.Disarm();
    if (cut)
        *problem = NoAnswerText(watch.StatementBound());
    else if (!ran)
        *problem = RefusalText(query.lastError());
    else if (!sound)
        *problem = QStringLiteral("сервер ответил на pupil_facts не так, как эта функция отвечает — владелец базы "
                                  "выполняет server-setup.sql этой версии");
    if (cut || !ran || !sound) {
        answers->clear();
        return false;
    }
    std::stable_sort(answers->begin(), answers->end(),
                     [](const PastAnswer& a, const PastAnswer& b) { return a.answeredUtc < b.answeredUtc; });
    return true;
}

// What an answer is matched by, local against the server's.
using Mark = std::tuple<std::string, int, int, bool, std::optional<std::int64_t>>;
using LooseMark = std::tuple<std::string, int, int, bool>;
Mark MarkOf(const PastAnswer& a) { return {a.answeredUtc, a.factor1, a.factor2, a.right, a.milliseconds}; }
LooseMark LooseMarkOf(const PastAnswer& a) { return {a.answeredUtc, a.factor1, a.factor2, a.right}; }

}  // namespace

bool SamePupil(const Pupil& kept, const Pupil& pupil) {
    if (report::ClassKey(Text(kept.className)) != report::ClassKey(Text(pupil.className))) return false;
    // The words of both fields in an order that does not depend on which
    // field holds which, as the report's PupilNameKey has them, without its
    // given names' everyday forms.
    const auto words = [](const Pupil& p) {
        QStringList all = report::NameKey(Text(p.firstName)).split(u' ', Qt::SkipEmptyParts);
        all += report::NameKey(Text(p.surname)).split(u' ', Qt::SkipEmptyParts);
        all.sort();
        return all;
    };
    return words(kept) == words(pupil);
}

bool ReadServerHistory(const QString& connection, const Pupil& pupil, std::chrono::steady_clock::time_point deadline,
                       std::vector<PastAnswer>* answers, QString* problem) {
    answers->clear();
    static std::atomic<int> readers{0};
    const QString name = QStringLiteral("school-quiz-journal-history-%1").arg(++readers);
    const QuietServerWarnings quiet;
    bool read = false;
    {
        ServerWatch watch;
        watch.Limit(deadline);
        if (OpenPostgres(name, connection, problem, kHistoryStatementMs, &watch, kHistoryStartUpSeconds))
            read = QueryFacts(QSqlDatabase::database(name, false), watch, pupil, answers, problem);
        watch.Disarm();
        CloseDatabase(name);
    }
    return read;
}

// The server has no identifier of an answer to give: an answer this
// computer sent is known by its time, fact, rightness and milliseconds,
// matched as a multiset (two equal answers of one run are two), and the
// local copy is kept, which knows its kind, whether its answer was shown
// first and its sitting.  A run sent before the server kept the answers'
// times arrived without them: a server answer without milliseconds is then
// matched by the rest against a local one left over.
std::vector<PastAnswer> MergeHistories(std::vector<PastAnswer> local, const std::vector<PastAnswer>& server) {
    std::map<Mark, int> left;
    for (const PastAnswer& a : local) ++left[MarkOf(a)];
    std::vector<const PastAnswer*> unmatched;
    for (const PastAnswer& a : server) {
        auto found = left.find(MarkOf(a));
        if (found != left.end() && found->second > 0)
            --found->second;
        else
            unmatched.push_back(&a);
    }
    std::map<LooseMark, int> looseLeft;
    for (const auto& [mark, count] : left)
        looseLeft[{std::get<0>(mark), std::get<1>(mark), std::get<2>(mark), std::get<3>(mark)}] += count;
    for (const PastAnswer* a : unmatched) {
        if (!a->milliseconds) {
            auto found = looseLeft.find(LooseMarkOf(*a));
            if (found != looseLeft.end() && found->second > 0) {
                --found->second;
                continue;
            }
        }
        local.push_back(*a);
        local.back().sitting.clear();
    }
    std::stable_sort(local.begin(), local.end(),
                     [](const PastAnswer& a, const PastAnswer& b) { return a.answeredUtc < b.answeredUtc; });
    return local;
}

}  // namespace journal
