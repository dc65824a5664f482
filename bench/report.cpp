// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark of the teacher's report on generated journals of 100,000 and
// 1,000,000 runs of 400 classes of 25 pupils, in an SQLite file and loaded
// with COPY into a throwaway PostgreSQL server: the page and both forms of
// the spreadsheet file (standard output, -o FILE; and the file of one line
// per run) against the database's
// own shell (sqlite3, psql) computing the same counts and exporting the same
// rows, side by side in one invocation, with the peak resident memory of
// each; the page of one class against the whole; the page with a class list
// of 1,000 pupils against the page without; the page of the smaller
// journal with one run whose bits fall short of its answers (counted by
// the pairs of every answer) against the page counted by bits; and how
// memory and time grow from the smaller journal to the larger.
//
//   school-quiz-report-bench [--runs N] [--sizes N,N,...] [--sqlite-only]

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "tests/support/pg_server.h"

extern char** environ;

namespace {

// What the page shows, counted by the database itself, as one would write
// it by hand: per pupil the runs, the best grade and the latest run with its
// grade; per class the runs per grade and the answers and wrong answers per
// pair; per pupil the wrong answers per pair.
const char* const kCounts = R"sql(
SELECT class_name, surname, first_name, count(*), max(grade), max(finished_utc)
  FROM runs GROUP BY class_name, surname, first_name;
SELECT r.class_name, r.surname, r.first_name, r.grade
  FROM runs r JOIN (SELECT class_name, surname, first_name, max(finished_utc) AS latest
                      FROM runs GROUP BY class_name, surname, first_name) l
    ON l.class_name = r.class_name AND l.surname = r.surname AND l.first_name = r.first_name
   AND l.latest = r.finished_utc;
SELECT class_name, grade, count(*) FROM runs GROUP BY class_name, grade;
SELECT r.class_name, a.factor1, a.factor2, count(*), sum(CASE WHEN a.typed_value <> a.product THEN 1 ELSE 0 END)
  FROM answers a JOIN runs r ON r.run_id = a.run_id GROUP BY r.class_name, a.factor1, a.factor2;
SELECT r.class_name, r.surname, r.first_name, a.factor1, a.factor2, count(*)
  FROM answers a JOIN runs r ON r.run_id = a.run_id WHERE a.typed_value <> a.product
 GROUP BY r.class_name, r.surname, r.first_name, a.factor1, a.factor2;
)sql";

// What the page shows of the practice, by hand: per practising pupil and
// fact the answers typed from memory, the right ones and the last; the
// sessions' times; and the answers the standings are read from, each
// practising pupil's test and practice answers by fact and time.
const char* const kPracticeCounts = R"sql(
SELECT s.class_name, s.surname, s.first_name, a.factor1, a.factor2, count(*), sum(a.is_right), max(a.answered_utc)
  FROM practice_answers a JOIN practice_sessions s ON s.session_id = a.session_id WHERE a.shown_first = 0
 GROUP BY s.class_name, s.surname, s.first_name, a.factor1, a.factor2;
SELECT class_name, surname, first_name, started_utc, ended_utc FROM practice_sessions;
SELECT r.class_name, r.surname, r.first_name, a.factor1, a.factor2, r.finished_utc AS at,
       CASE WHEN a.typed_value = a.product THEN 1 ELSE 0 END, a.answer_ms
  FROM runs r JOIN answers a ON a.run_id = r.run_id
 WHERE (r.class_name, r.surname, r.first_name) IN (SELECT class_name, surname, first_name FROM practice_sessions)
UNION ALL
SELECT s.class_name, s.surname, s.first_name, a.factor1, a.factor2, a.answered_utc, a.is_right, a.answer_ms
  FROM practice_sessions s JOIN practice_answers a ON a.session_id = s.session_id WHERE a.shown_first = 0
 ORDER BY 1, 2, 3, 4, 5, 6;
)sql";

// The rows of the spreadsheet file, in its order.
const char* const kRows =
    "SELECT r.run_id, r.finished_utc, r.surname, r.first_name, r.class_name, r.grade, a.question_no, a.factor1, "
    "a.factor2, a.product, a.typed_text FROM runs r JOIN answers a ON a.run_id = r.run_id "
    "ORDER BY r.finished_utc, r.run_id, a.question_no";

// A journal whose runs' bits fall short of their answers, as only one
// written by other means holds: one run asks its first question's pair
// again, answered right.  Its page is counted by the plain pass over every
// answer's pairs, not by the runs' bits.
const char* const kPairAskedTwice = R"sql(
UPDATE answers
   SET factor1 = (SELECT b.factor1 FROM answers b WHERE b.run_id = answers.run_id AND b.question_no = 1),
       factor2 = (SELECT b.factor2 FROM answers b WHERE b.run_id = answers.run_id AND b.question_no = 1),
       product = (SELECT b.product FROM answers b WHERE b.run_id = answers.run_id AND b.question_no = 1),
       typed_value = (SELECT b.product FROM answers b WHERE b.run_id = answers.run_id AND b.question_no = 1),
       typed_text = (SELECT CAST(b.product AS TEXT) FROM answers b WHERE b.run_id = answers.run_id AND b.question_no = 1)
 WHERE run_id = (SELECT min(run_id) FROM runs) AND question_no = 2;
)sql";

struct Sample {
    double seconds = 0;
    double peakMiB = 0;
};

// Runs a program to its end with standard input and output redirected:
// its wall time and peak resident memory.
Sample RunChild(const std::vector<std::string>& arguments, const std::string& input, const std::string& output) {
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror(argv[0]);
        std::exit(2);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(2);
    }
    return {std::chrono::duration<double>(end - start).count(), double(usage.ru_maxrss) / 1024};
}

void Shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(2);
    }
}

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

void WriteFile(const std::string& path, const std::string& text) {
    if (FILE* file = std::fopen(path.c_str(), "w")) {
        std::fputs(text.c_str(), file);
        std::fclose(file);
    }
}

// The figures of one journal: medians of the times, peaks of the memory.
struct Figures {
    std::map<std::string, std::vector<double>> seconds;
    std::map<std::string, double> peakMiB;

    void Add(const std::string& what, const Sample& s) {
        seconds[what].push_back(s.seconds);
        peakMiB[what] = std::max(peakMiB[what], s.peakMiB);
    }
    double Time(const std::string& what) const { return bench::Median(seconds.at(what)); }
    double Ratio(const std::string& a, const std::string& b) const {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < seconds.at(a).size(); ++i) ratios.push_back(seconds.at(a)[i] / seconds.at(b)[i]);
        return bench::Median(ratios);
    }
};

// One journal, one way to reach it: the programs to compare.
struct Subject {
    std::string name;                  // "SQLite", "PostgreSQL"
    std::vector<std::string> journal;  // the report's arguments naming it
    std::vector<std::string> counts;   // the shell computing the counts, from standard input
    std::string countsInput;
    std::vector<std::string> rows;  // the shell exporting the rows
    // The shell computing the counts with the practice's, from standard input.
    std::vector<std::string> practiceCounts;
    std::string practiceInput;
};

// A class list of 1,000 pupils for the journal: the pupils of its first 40
// classes, as a register exports them, with some of the typos pupils and
// registers make: a surname with two letters swapped (its runs then match
// no pupil, and the most likely one is looked for), a class with a blank,
// a first name in capitals.
std::string ClassList(const std::string& journal, const std::string& folder) {
    const std::string pupils = folder + "/pupils.txt", list = folder + "/list.csv";
    Shell("sqlite3 -separator ';' " + Quoted(journal) +
          " 'SELECT DISTINCT class_name, surname, first_name FROM runs WHERE class_name IN (SELECT DISTINCT "
          "class_name FROM runs ORDER BY class_name LIMIT 40) ORDER BY 1, 2, 3' > " +
          Quoted(pupils));
    QFile in(QString::fromStdString(pupils));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", pupils.c_str());
        std::exit(2);
    }
    QStringList lines{QStringLiteral("Класс;Фамилия;Имя")};
    int n = 0;
    for (const QString& line : QString::fromUtf8(in.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        QStringList fields = line.split(u';');
        if (fields.size() != 3) continue;
        ++n;
        if (n % 10 == 0 && fields[1].size() > 4) std::swap(fields[1][2], fields[1][3]);
        if (n % 7 == 0) fields[0].insert(fields[0].size() - 1, u' ');
        if (n % 9 == 0) fields[2] = fields[2].toUpper();
        lines << fields.join(u';');
    }
    if (n != 1000) std::fprintf(stderr, "the class list holds %d pupils, not 1000\n", n);
    WriteFile(list, lines.join(u'\n').toStdString() + "\n");
    return list;
}

// `practice`: the journal now holds the practice too; only the page, one
// class and the shell's counts are measured, into `f`.
Figures Measure(const Subject& subject, int repeats, const std::string& folder, const std::string& list,
                bool practice = false, Figures f = {}) {
    const std::string report = SCHOOL_QUIZ_REPORT, none = "/dev/null", out = folder + "/out";
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = {report};
        all.insert(all.end(), subject.journal.begin(), subject.journal.end());
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const auto page = with({"-o", none});
    const auto csv = with({"--csv"});
    const auto csvFile = with({"--csv", "-o", folder + "/runs.csv"});
    const auto runsFile = with({"--csv", "runs"});
    const auto oneClass = with({"--class", "3Б", "-o", none});
    const auto withList = with({"--roster", list, "-o", none});
    if (practice) {
        RunChild(subject.practiceCounts, subject.practiceInput, none);
    } else {
        // Once each to fill the file cache.
        RunChild(subject.counts, subject.countsInput, none);
        RunChild(page, none, none);
    }
    for (int i = 0; i < repeats && !practice; ++i) {
        // Side by side, so that a noisy machine slows all alike.
        f.Add("counts", RunChild(subject.counts, subject.countsInput, none));
        f.Add("page", RunChild(page, none, none));
        f.Add("class", RunChild(oneClass, none, none));
        f.Add("page with list", RunChild(withList, none, none));
        f.Add("rows", RunChild(subject.rows, none, out));
        f.Add("csv", RunChild(csv, none, out));
        f.Add("csv file", RunChild(csvFile, none, none));
        f.Add("runs file", RunChild(runsFile, none, out));
    }
    if (practice) {
        // The same journal with the practice added: the page and one class
        // against the shell's counts with the practice's.
        RunChild(page, none, none);
        for (int i = 0; i < repeats; ++i) {
            f.Add("counts with practice", RunChild(subject.practiceCounts, subject.practiceInput, none));
            f.Add("page with practice", RunChild(page, none, none));
            f.Add("class with practice", RunChild(oneClass, none, none));
        }
        std::printf("%s with practice: shell counts %.2f s, page %.2f s (%.1f MiB), --class 3Б %.2f s\n",
                    subject.name.c_str(), f.Time("counts with practice"), f.Time("page with practice"),
                    f.peakMiB["page with practice"], f.Time("class with practice"));
        return f;
    }
    std::printf("%s: shell counts %.2f s, page %.2f s (%.1f MiB), with a class list of 1,000 pupils %.2f s "
                "(%.1f MiB), --class 3Б %.2f s; shell export %.2f s, spreadsheet file %.2f s (%.1f MiB), with -o "
                "%.2f s (%.1f MiB); runs file %.2f s (%.1f MiB)\n",
                subject.name.c_str(), f.Time("counts"), f.Time("page"), f.peakMiB["page"], f.Time("page with list"),
                f.peakMiB["page with list"], f.Time("class"), f.Time("rows"), f.Time("csv"), f.peakMiB["csv"],
                f.Time("csv file"), f.peakMiB["csv file"], f.Time("runs file"), f.peakMiB["runs file"]);
    std::fflush(stdout);
    return f;
}

void Goals(const std::string& name, int runs, const Figures& f) {
    const std::string at = name + ", " + std::to_string(runs) + " runs: ";
    auto report = [&](const std::string& what, double value, const char* unit, const char* goal, bool met) {
        bench::Report((at + what).c_str(), value, unit, goal, met);
    };
    report("page, peak memory", f.peakMiB.at("page"), "MiB", "<= 200", f.peakMiB.at("page") <= 200);
    report("spreadsheet file, peak memory", f.peakMiB.at("csv"), "MiB", "<= 100", f.peakMiB.at("csv") <= 100);
    report("spreadsheet file -o, peak memory", f.peakMiB.at("csv file"), "MiB", "<= 100", f.peakMiB.at("csv file") <= 100);
    report("runs file, peak memory", f.peakMiB.at("runs file"), "MiB", "<= 100", f.peakMiB.at("runs file") <= 100);
    report("page / shell counts", f.Ratio("page", "counts"), "x", "<= 0.8", f.Ratio("page", "counts") <= 0.8);
    report("spreadsheet file / shell export", f.Ratio("csv", "rows"), "x", "<= 1.5", f.Ratio("csv", "rows") <= 1.5);
    report("spreadsheet file -o / shell export", f.Ratio("csv file", "rows"), "x", "<= 1.5",
           f.Ratio("csv file", "rows") <= 1.5);
    report("--class 3Б / whole page", f.Ratio("class", "page"), "x", "<= 0.1", f.Ratio("class", "page") <= 0.1);
    // Matching every spelling to a list and looking for the likely pupil of
    // those that match none costs next to nothing beside the counting.
    report("page with a class list of 1,000 pupils / page", f.Ratio("page with list", "page"), "x", "<= 1.05 (no slower)",
           f.Ratio("page with list", "page") <= 1.05);
    if (!f.seconds.count("page with practice")) return;
    // A million practice answers on top: the same goals of the page and of one class.
    report("page with practice, peak memory", f.peakMiB.at("page with practice"), "MiB", "<= 200",
           f.peakMiB.at("page with practice") <= 200);
    report("page with practice / shell counts with practice", f.Ratio("page with practice", "counts with practice"), "x",
           "<= 0.8", f.Ratio("page with practice", "counts with practice") <= 0.8);
    report("--class 3Б with practice / whole page with practice", f.Ratio("class with practice", "page with practice"), "x",
           "<= 0.1", f.Ratio("class with practice", "page with practice") <= 0.1);
}

// The page of the journal whose bits fall short (`byPairs`, the report's
// arguments naming it) against the page of the same journal counted by
// bits, side by side: at least three of each, the ratio the median of
// theirs.
void ByPairs(const Subject& subject, const std::vector<std::string>& byPairs, int repeats, int runs) {
    const std::string none = "/dev/null";
    auto page = [&](const std::vector<std::string>& journal) {
        std::vector<std::string> all = {SCHOOL_QUIZ_REPORT};
        all.insert(all.end(), journal.begin(), journal.end());
        all.insert(all.end(), {"-o", none});
        return all;
    };
    const auto bits = page(subject.journal), pairs = page(byPairs);
    RunChild(pairs, none, none);  // to fill the file cache
    Figures f;
    for (int i = 0; i < std::max(repeats, 3); ++i) {
        f.Add("bits", RunChild(bits, none, none));
        f.Add("pairs", RunChild(pairs, none, none));
    }
    std::printf("%s: page counted by bits %.2f s (%.1f MiB), by the pairs of every answer %.2f s (%.1f MiB)\n",
                subject.name.c_str(), f.Time("bits"), f.peakMiB["bits"], f.Time("pairs"), f.peakMiB["pairs"]);
    std::fflush(stdout);
    const double ratio = f.Ratio("pairs", "bits");
    bench::Report((subject.name + ", " + std::to_string(runs) + " runs: page by pairs / by bits").c_str(), ratio, "x",
                  "<= 1.5", ratio <= 1.5);
}

// From the smaller journal to the larger: memory flat, time at most linear.
void Growth(const std::string& name, int small, const Figures& a, int large, const Figures& b) {
    const double size = double(large) / small;
    char goal[64];
    std::snprintf(goal, sizeof goal, "<= %.1f (runs x%.0f)", size * 1.1, size);
    for (const char* what : {"page", "csv", "csv file", "runs file"}) {
        const std::string label = name + ", " + what;
        const double memory = b.peakMiB.at(what) / a.peakMiB.at(what);
        bench::Report((label + ": memory large / small").c_str(), memory, "x", "<= 1.5 (flat)", memory <= 1.5);
        const double time = b.Time(what) / a.Time(what);
        bench::Report((label + ": time large / small").c_str(), time, "x", goal, time <= size * 1.1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    int repeats = 1;
    std::vector<int> sizes = {100000, 1000000};
    bool postgres = true;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--runs" && i + 1 < argc)
            repeats = std::atoi(argv[++i]);
        else if (option == "--sizes" && i + 1 < argc) {
            sizes.clear();
            for (const QString& n : QString::fromLocal8Bit(argv[++i]).split(u',')) sizes.push_back(n.toInt());
        } else if (option == "--sqlite-only")
            postgres = false;
    }
    QTemporaryDir dir(QStringLiteral("/tmp/school-quiz-report-bench-XXXXXX"));
    const std::string folder = dir.path().toStdString();
    const std::string schema = SCHOOL_QUIZ_SOURCE_DIR "/resources/sql/journal-schema.sql";
    const std::string generator = SCHOOL_QUIZ_SOURCE_DIR "/bench/generate-journal.sql";
    const std::string counts = folder + "/counts.sql", practiceCounts = folder + "/practice-counts.sql";
    const std::string practiceGenerator = SCHOOL_QUIZ_SOURCE_DIR "/bench/generate-practice.sql";
    WriteFile(counts, kCounts);
    WriteFile(practiceCounts, std::string(kCounts) + kPracticeCounts);
    std::unique_ptr<pgtest::PgServer> server;
    if (postgres) {
        server = std::make_unique<pgtest::PgServer>();
        if (!server->Ok()) {
            std::fprintf(stderr, "the PostgreSQL server did not start: %s\n", server->Error().c_str());
            return 2;
        }
    }
    std::vector<std::pair<std::string, std::vector<Figures>>> all = {{"SQLite", {}}, {"PostgreSQL", {}}};
    for (const int runs : sizes) {
        const std::string journal = folder + "/journal-" + std::to_string(runs) + ".sqlite";
        std::printf("generating a journal of %d runs...\n", runs);
        std::fflush(stdout);
        Shell("sqlite3 " + Quoted(journal) + " " + Quoted(".read " + schema) + " " +
              Quoted(".parameter set :runs " + std::to_string(runs)) + " " + Quoted(".parameter set :classes 400") + " " +
              Quoted(".parameter set :pupils 25") + " " + Quoted(".read " + generator) + " >/dev/null");
        const std::string list = ClassList(journal, folder);
        const Subject sqlite{"SQLite",
                             {"--journal", journal},
                             {"sqlite3", journal},
                             counts,
                             {"sqlite3", "-csv", journal, kRows},
                             {"sqlite3", journal},
                             practiceCounts};
        Figures figures = Measure(sqlite, repeats, folder, list);
        // The counting by pairs on the smaller journal alone, before its practice.
        const bool byPairs = runs == sizes.front();
        const std::string shortJournal = folder + "/journal-" + std::to_string(runs) + "-by-pairs.sqlite";
        if (byPairs) {
            Shell("cp " + Quoted(journal) + " " + Quoted(shortJournal));
            Shell("sqlite3 " + Quoted(shortJournal) + " " + Quoted(kPairAskedTwice));
            ByPairs(sqlite, {"--journal", shortJournal}, repeats, runs);
            QFile::remove(QString::fromStdString(shortJournal));
        }
        // As many practice answers as runs.
        std::printf("adding %d practice answers...\n", runs);
        std::fflush(stdout);
        Shell("sqlite3 " + Quoted(journal) + " " + Quoted(".parameter set :answers " + std::to_string(runs)) + " " +
              Quoted(".parameter set :runs " + std::to_string(runs)) + " " + Quoted(".parameter set :classes 400") + " " +
              Quoted(".parameter set :pupils 25") + " " + Quoted(".read " + practiceGenerator) + " >/dev/null");
        all[0].second.push_back(Measure(sqlite, repeats, folder, list, true, figures));
        if (!server) continue;
        const std::string database = "bench_" + std::to_string(runs);
        if (!server->CreateDatabase(database)) {
            std::fprintf(stderr, "%s\n", server->Error().c_str());
            return 2;
        }
        const std::string connection = server->SuperConnection(database);
        std::printf("loading it into PostgreSQL with COPY...\n");
        std::fflush(stdout);
        const std::string psql = "psql -X -q -v ON_ERROR_STOP=1 " + Quoted(connection);
        Shell(psql + " -f " + Quoted(schema) + " >/dev/null");
        for (const char* table : {"runs", "answers"})
            Shell("sqlite3 -csv " + Quoted(journal) + " 'SELECT * FROM " + table + "' | " + psql + " -c " +
                  Quoted(std::string("\\copy ") + table + " FROM STDIN CSV"));
        Shell(psql + " -c 'VACUUM ANALYZE'");
        const Subject postgresql{"PostgreSQL",
                                 {"--connection", connection},
                                 {"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-f", counts, connection},
                                 "/dev/null",
                                 {"psql", "-X", "-q", "-c", std::string("\\copy (") + kRows + ") TO STDOUT CSV", connection},
                                 {"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-f", practiceCounts, connection},
                                 "/dev/null"};
        Figures serverFigures = Measure(postgresql, repeats, folder, list);
        if (byPairs) {
            // A copy of the loaded database, made by the server from its files.
            const std::string shortDatabase = database + "_by_pairs";
            if (!server->Exec("CREATE DATABASE " + shortDatabase + " TEMPLATE " + database)) {
                std::fprintf(stderr, "%s\n", server->Error().c_str());
                return 2;
            }
            const std::string shortConnection = server->SuperConnection(shortDatabase);
            Shell("psql -X -q -v ON_ERROR_STOP=1 " + Quoted(shortConnection) + " -c " + Quoted(kPairAskedTwice));
            ByPairs(postgresql, {"--connection", shortConnection}, repeats, runs);
            server->Exec("DROP DATABASE " + shortDatabase);
        }
        for (const char* table : {"practice_sessions", "practice_answers"})
            Shell("sqlite3 -csv " + Quoted(journal) + " 'SELECT * FROM " + table + "' | " + psql + " -c " +
                  Quoted(std::string("\\copy ") + table + " FROM STDIN CSV"));
        Shell(psql + " -c 'VACUUM ANALYZE'");
        QFile::remove(QString::fromStdString(journal));
        all[1].second.push_back(Measure(postgresql, repeats, folder, list, true, serverFigures));
        server->Exec("DROP DATABASE " + database);
    }
    for (const auto& [name, figures] : all) {
        if (figures.empty()) continue;
        Goals(name, sizes.back(), figures.back());
        if (figures.size() > 1) Growth(name, sizes.front(), figures.front(), sizes.back(), figures.back());
    }
    std::printf("%s\n", bench::AllMet() ? "every goal met" : "a goal was missed");
    return bench::AllMet() ? 0 : 1;
}
