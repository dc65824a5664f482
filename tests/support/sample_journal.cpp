// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/sample_journal.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <algorithm>
#include <array>
#include <random>
#include <string>

#include "journal/connection.h"
#include "journal/schema.h"
#include "journal/store.h"

namespace sample {

namespace {

// Blanks around the number are dropped, and text that is no number, is empty or overflows 64 bits
// gives 0: " 42 " reads as 42, "4x" as 0. With factors from 1 up no product is 0, so such an
// answer counts as wrong.
std::int64_t ReadAsNumber(const QString& text) {
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

// Sixteen draws from the caller's generator make one id, so the same seed gives the same ids, and
// each call moves that generator on.
QString RandomId(std::mt19937& random) {
    QByteArray bytes(16, '\0');
    for (auto& b : bytes) b = char(random() & 0xff);
    // The version and variant bits of a random (version 4) UUID: a byte 6 of 0xAB becomes 0x4B, a
    // byte 8 of 0xFF becomes 0xBF.
    bytes[6] = char((bytes[6] & 0x0f) | 0x40);
    bytes[8] = char((bytes[8] & 0x3f) | 0x80);
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces);
}

// Shuffles all 81 ordered pairs and keeps twenty, so no question repeats within a run, though 3 x
// 7 and 7 x 3 may both be asked.
std::vector<std::pair<int, int>> DistinctPairs(std::mt19937& random) {
    std::vector<std::pair<int, int>> all;
    for (int a = 1; a <= 9; ++a)
        for (int b = 1; b <= 9; ++b) all.emplace_back(a, b);
    std::shuffle(all.begin(), all.end(), random);
    all.resize(20);
    return all;
}

std::string Utf8(const QString& text) { return text.toStdString(); }

// The row as the journal keeps a run, so that the journal's own statements
// write it.
journal::StoredRun Stored(const RunRow& row) {
    journal::StoredRun stored;
    stored.run.firstName = Utf8(row.firstName);
    stored.run.surname = Utf8(row.surname);
    stored.run.className = Utf8(row.className);
    stored.run.rightCount = row.rightCount;
    stored.run.grade = row.grade;
    // `wrong` is not handed over; the count and the grade go in as the row holds them, even where
    // a test has changed them to disagree with the answers.
    for (const AnswerRow& a : row.answers)
        stored.run.answers.push_back({a.questionNo, a.factor1, a.factor2, a.product, Utf8(a.typedText), a.typedValue,
                                      std::nullopt});
    stored.stamp = {Utf8(row.runId), Utf8(row.finishedUtc.toUTC().toString(Qt::ISODateWithMs)), row.utcOffsetMinutes,
                    Utf8(row.programVersion), Utf8(row.hostName)};
    return stored;
}

// Inside the caller's transaction; a failure is rolled back.
bool Insert(QSqlDatabase db, const RunRow& row, QString* problem) {
    return journal::InsertRunInTransaction(db, Stored(row), problem);
}

bool CreateTables(QSqlDatabase db, QString* problem) {
    QSqlQuery query(db);
    // Stops at the first statement that fails. Both callers come here before they begin their
    // transaction, so the tables are not part of it.
    for (const QString& statement : journal::SchemaStatements()) {
        if (!query.exec(statement)) {
            *problem = journal::Cause(query.lastError());
            return false;
        }
    }
    return true;
}

// A new SQLite file with the journal's tables, open as `name`.
bool NewSqlite(const QString& name, const QString& path, QString* problem) {
    QFile::remove(path);
    // SQLite keeps these two beside a database in WAL mode; a log left from an earlier file could
    // otherwise be taken for the new one's.
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    if (!db.open()) {
        *problem = journal::Cause(db.lastError());
        return false;
    }
    // SQLite cannot switch to WAL inside a transaction, so this comes before any is begun.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    return CreateTables(db, problem);
}

// `fill` gets the open database inside a transaction and returns whether to commit. `problem` must
// come in empty, since a text already there is kept as the cause.
template <typename Fill>
bool WriteSqlite(const QString& path, QString* problem, Fill fill) {
    static int serial = 0;
    // A number of its own for each call, because adding a connection under a name in use replaces
    // the earlier one.
    const QString name = QStringLiteral("sample-journal-%1").arg(++serial);
    bool done = NewSqlite(name, path, problem);
    if (done) {
        // The handle lives only in this block: Qt wants no copy of it left when the connection is
        // removed.
        QSqlDatabase db = QSqlDatabase::database(name);
        done = db.transaction() && fill(db) && db.commit();
        if (!done && problem->isEmpty()) *problem = journal::Cause(db.lastError());
    }
    journal::CloseDatabase(name);
    return done;
}

// Girls' names stand at even places and boys' at odd ones, in both lists; GenerateRuns relies on
// this to match first name and surname.
const std::array<const char*, 16> kFirstNames = {"Анна", "Иван", "Мария", "Пётр",   "Софья", "Артём", "Алиса",  "Михаил",
                                                 "Ева",  "Лев",  "Дарья", "Матвей", "Вера",  "Глеб",  "Полина", "Ярослав"};
const std::array<const char*, 16> kSurnames = {"Иванова",  "Петров",  "Смирнова", "Кузнецов",  "Попова",  "Соколов",
                                               "Лебедева", "Козлов",  "Новикова", "Морозов",   "Волкова", "Зайцев",
                                               "Павлова",  "Семёнов", "Голубева", "Виноградов"};

}  // namespace

// Meant for twenty questions: two mistakes still give 3, three or more give 2.
int GradeFor(int rightCount) {
    if (rightCount == 20) return 5;
    if (rightCount == 19) return 4;
    if (rightCount == 18) return 3;
    return 2;
}

RunRow MakeRun(const QString& firstName, const QString& surname, const QString& className, const QDateTime& finishedUtc,
               const std::vector<std::pair<int, int>>& pairs, const std::vector<QString>& typed) {
    // One generator for the whole process, so a run's id depends on how many runs were made before
    // it.
    static std::mt19937 ids(20261218);
    RunRow run;
    run.runId = RandomId(ids);
    run.finishedUtc = finishedUtc.toUTC();
    run.firstName = firstName;
    run.surname = surname;
    run.className = className;
    run.utcOffsetMinutes = 180;  // the pupils' computers are at +03:00 unless a test says otherwise
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        AnswerRow a;
        a.questionNo = int(i) + 1;
        a.factor1 = pairs[i].first;
        a.factor2 = pairs[i].second;
        a.product = a.factor1 * a.factor2;
        // A missing entry counts as answered rightly, whereas a null one stands for an empty
        // answer, which reads as 0.
        a.typedText = i < typed.size() ? typed[i] : QString::number(a.product);
        if (a.typedText.isNull()) a.typedText = QStringLiteral("");  // the column holds no NULL
        a.typedValue = ReadAsNumber(a.typedText);
        a.wrong = a.typedValue != a.product;
        if (!a.wrong) ++run.rightCount;
        run.answers.push_back(a);
    }
    run.grade = GradeFor(run.rightCount);
    return run;
}

// The seed alone picks the pairs. Numbers in `wrong` outside 1 to 20 have no effect and repeated
// ones count once: {3, 3} leaves 19 right, grade 4.
RunRow RunWithMistakes(const QString& firstName, const QString& surname, const QString& className,
                       const QDateTime& finishedUtc, const std::vector<int>& wrong, unsigned seed) {
    std::mt19937 random(seed);
    const auto pairs = DistinctPairs(random);
    std::vector<QString> typed;
    for (int q = 1; q <= 20; ++q) {
        const int product = pairs[q - 1].first * pairs[q - 1].second;
        const bool isWrong = std::find(wrong.begin(), wrong.end(), q) != wrong.end();
        typed.push_back(QString::number(isWrong ? product + 1 : product));
    }
    return MakeRun(firstName, surname, className, finishedUtc, pairs, typed);
}

// Every draw comes from one generator, so adding or moving one changes all that follows for the
// same seed. `classes` must be at least 1 when `count` is above 0, as a pupil is picked for each
// run.
void GenerateRuns(int count, int classes, unsigned seed, const std::function<void(const RunRow&)>& each) {
    std::mt19937 random(seed);
    struct Pupil {
        QString firstName, surname, className;
        double care;                  // chance of any answer being wrong
        std::array<double, 81> weak;  // extra chance per pair
    };
    std::vector<Pupil> pupils;
    const int perClass = 12;
    std::uniform_real_distribution<double> unit(0, 1);
    for (int c = 0; c < classes; ++c) {
        // Three classes to a year: c = 0, 1, 2 give 2А, 2Б, 2В, and c = 3 gives 3А.
        const QString className = QString::number(2 + c / 3) + QString(QChar(u"АБВ"[c % 3]));
        for (int p = 0; p < perClass; ++p) {
            Pupil pupil;
            pupil.firstName = QString::fromUtf8(kFirstNames[(p + c) % kFirstNames.size()]);
            // Steps of 5 through 16 names do not repeat within twelve pupils, and keep the parity
            // of p + c, so an even first name meets an even surname: p = 1, c = 0 gives Иван
            // Соколов.
            pupil.surname = QString::fromUtf8(kSurnames[(p * 5 + c) % kSurnames.size()]);
            pupil.className = className;
            pupil.care = 0.002 + 0.02 * unit(random);
            pupil.weak.fill(0);
            // The hard corner of the table, and a few facts of the pupil's own.
            for (int a = 6; a <= 9; ++a)
                for (int b = 6; b <= 9; ++b) pupil.weak[(a - 1) * 9 + b - 1] = 0.05 * unit(random);
            // Sets the chance rather than adding to it, so it may replace one from the hard corner
            // or an earlier pick.
            for (int k = 0; k < 3; ++k) pupil.weak[random() % 81] = 0.15 + 0.3 * unit(random);
            pupils.push_back(pupil);
        }
    }
    QDateTime time(QDate(2026, 9, 1), QTime(6, 0), Qt::UTC);
    for (int n = 0; n < count; ++n) {
        const Pupil& pupil = pupils[random() % pupils.size()];
        // Gaps of 60 to 3659 seconds keep the runs in strictly rising order of time.
        time = time.addSecs(60 + random() % 3600);
        const auto pairs = DistinctPairs(random);
        std::vector<QString> typed;
        for (const auto& [a, b] : pairs) {
            const int product = a * b;
            // With a `care` of 0.01 and 0.30 for this pair, the answer is wrong 31 times in 100.
            if (unit(random) >= pupil.care + pupil.weak[(a - 1) * 9 + b - 1]) {
                typed.push_back(QString::number(product));
                continue;
            }
            // For 7 x 8 = 56 the mistakes are 63 (7 x 9), 48 (6 x 8), 57 or nothing typed.
            switch (random() % 4) {
            case 0: typed.push_back(QString::number(product + a)); break;
            case 1: typed.push_back(QString::number(product - b)); break;
            case 2: typed.push_back(QString::number(product + 1)); break;
            default: typed.push_back(QString()); break;
            }
        }
        RunRow run = MakeRun(pupil.firstName, pupil.surname, pupil.className, time, pairs, typed);
        // Replaces the id from MakeRun's process-wide generator, so that the ids too follow from
        // this seed, whatever ran before.
        run.runId = RandomId(random);
        each(run);
    }
}

std::vector<RunRow> MisspeltRuns(const QDateTime& from, int rounds) {
    const char16_t* const typed[][3] = {
        {u"3Б", u"Иванова", u"Маша"},  {u"3б", u"Иванова", u"маша "}, {u"3B", u"Иванова", u"Маша"},
        {u"3 Б", u"Маша", u"Иванова"}, {u"3-Б", u"Иванова", u"Мaша"}, {u"3Б", u"Петрова", u"Алёна"},
        {u"3б", u"Петрова", u"Алена"}, {u"3Б", u"Иванова", u"Машя"},  {u"3", u"Иванова", u"Маша"},
        {u"3", u"Пупкин", u"Вася"},    {u"3 а", u"Козлов", u"Глеб"},
    };
    std::vector<RunRow> runs;
    unsigned seed = 0;
    for (int round = 0; round < rounds; ++round)
        for (const auto& [klass, surname, firstName] : typed) {
            // Counts on across rounds and sets the time, the pairs and the mistakes; the first run
            // is ten minutes after `from`.
            ++seed;
            std::vector<int> wrong;
            // None to three mistakes, at different questions: seed 3 gets 2, 5 and 8 wrong, seed 4
            // none.
            for (unsigned q = 0; q < seed % 4; ++q) wrong.push_back(int(1 + (seed * 7 + q * 3) % 20));
            runs.push_back(RunWithMistakes(QString::fromUtf16(firstName), QString::fromUtf16(surname),
                                           QString::fromUtf16(klass), from.addSecs(600 * qint64(seed)), wrong, seed));
        }
    return runs;
}

QByteArray MisspeltRunsList() {
    // Алена is listed with «е», while the runs have her both ways.
    return QStringLiteral("Класс;Фамилия;Имя\n3Б;Иванова;Маша\n3Б;Петрова;Алена\n3Б;Сидоров;Олег\n"
                          "3А;Козлов;Глеб\n4В;Новикова;Вера\n")
        .toUtf8();
}

bool InsertRuns(QSqlDatabase db, const std::vector<RunRow>& runs, QString* problem) {
    if (!CreateTables(db, problem)) return false;
    if (!db.transaction()) {
        *problem = journal::Cause(db.lastError());
        return false;
    }
    for (const RunRow& run : runs)
        if (!Insert(db, run, problem)) return false;
    return db.commit();
}

bool WriteSqliteJournal(const QString& path, const std::vector<RunRow>& runs, QString* problem) {
    return WriteSqlite(path, problem, [&](QSqlDatabase db) {
        for (const RunRow& run : runs)
            if (!Insert(db, run, problem)) return false;
        return true;
    });
}

bool WriteGeneratedJournal(const QString& path, int count, int classes, unsigned seed, QString* problem) {
    return WriteSqlite(path, problem, [&](QSqlDatabase db) {
        bool done = true;
        // GenerateRuns cannot be stopped early: after a failed insert the remaining runs are still
        // generated but skipped, which keeps the first cause in `problem`.
        GenerateRuns(count, classes, seed, [&](const RunRow& run) { done = done && Insert(db, run, problem); });
        return done;
    });
}

}  // namespace sample
