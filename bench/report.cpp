// Benchmark of the teacher's report on a generated journal of 100,000 runs:
// the page and the spreadsheet file each against SQLite's own sqlite3 shell
// computing the same per-pupil and per-pair counts, side by side in one
// invocation, and the peak resident memory of each.
//
//   school-quiz-report-bench [--runs N] [--journal-runs N] [--journal FILE]

#include <QCoreApplication>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "figures.h"
#include "sample_journal.h"

extern char** environ;

namespace {

// What the page shows, counted by SQLite itself: per pupil the runs, the
// best grade and the latest run with its grade; per class the runs per
// grade and the answers and wrong answers per pair; per pupil the wrong
// answers per pair.
const char* const kCounts = R"sql(
SELECT class_name, surname, first_name, count(*), max(grade), max(finished_utc)
  FROM runs GROUP BY class_name, surname, first_name;
SELECT r.class_name, r.surname, r.first_name, r.grade
  FROM runs r JOIN (SELECT class_name, surname, first_name, max(finished_utc) AS latest
                      FROM runs GROUP BY class_name, surname, first_name) l
    ON l.class_name = r.class_name AND l.surname = r.surname AND l.first_name = r.first_name
   AND l.latest = r.finished_utc;
SELECT class_name, grade, count(*) FROM runs GROUP BY class_name, grade;
SELECT r.class_name, a.factor1, a.factor2, count(*), sum(a.typed_value <> a.product)
  FROM answers a JOIN runs r ON r.run_id = a.run_id GROUP BY r.class_name, a.factor1, a.factor2;
SELECT r.class_name, r.surname, r.first_name, a.factor1, a.factor2, count(*)
  FROM answers a JOIN runs r ON r.run_id = a.run_id WHERE a.typed_value <> a.product
 GROUP BY r.class_name, r.surname, r.first_name, a.factor1, a.factor2;
)sql";

struct Sample {
    double seconds = 0;
    long peakKiB = 0;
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
    return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    int repeats = 5;
    int journalRuns = 100000;
    std::string journal;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--runs") repeats = std::atoi(argv[i + 1]);
        else if (option == "--journal-runs") journalRuns = std::atoi(argv[i + 1]);
        else if (option == "--journal") journal = argv[i + 1];
    }
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    if (journal.empty()) {
        journal = folder + "/journal.sqlite";
        std::printf("generating a journal of %d runs...\n", journalRuns);
        std::fflush(stdout);
        QString problem;
        if (!sample::WriteGeneratedJournal(QString::fromStdString(journal), journalRuns, 12, 2026, &problem)) {
            std::fprintf(stderr, "%s\n", qPrintable(problem));
            return 2;
        }
    }
    const std::string counts = folder + "/counts.sql";
    if (FILE* file = std::fopen(counts.c_str(), "w")) {
        std::fputs(kCounts, file);
        std::fclose(file);
    }
    const std::string report = SCHOOL_QUIZ_REPORT;
    const std::vector<std::string> sqlite = {"sqlite3", journal};
    const std::vector<std::string> page = {report, "--journal", journal};
    const std::vector<std::string> csv = {report, "--journal", journal, "--csv"};
    const std::string out = folder + "/out", none = "/dev/null";

    // Once each to fill the file cache.
    RunChild(sqlite, counts, out);
    RunChild(page, none, out);
    std::vector<double> shell, pages, sheets, pageRatios, csvRatios;
    long pagePeak = 0, csvPeak = 0, shellPeak = 0;
    for (int i = 0; i < repeats; ++i) {
        // Side by side, so that a noisy machine slows all alike.
        const Sample s = RunChild(sqlite, counts, out);
        const Sample p = RunChild(page, none, out);
        const Sample c = RunChild(csv, none, out);
        shell.push_back(s.seconds);
        pages.push_back(p.seconds);
        sheets.push_back(c.seconds);
        pageRatios.push_back(p.seconds / s.seconds);
        csvRatios.push_back(c.seconds / s.seconds);
        shellPeak = std::max(shellPeak, s.peakKiB);
        pagePeak = std::max(pagePeak, p.peakKiB);
        csvPeak = std::max(csvPeak, c.peakKiB);
    }
    std::printf("report on %d runs: sqlite3 %.2f s, page %.2f s, spreadsheet file %.2f s (medians of %d)\n", journalRuns,
                bench::Median(shell), bench::Median(pages), bench::Median(sheets), repeats);
    std::printf("peak resident memory: sqlite3 %.1f MiB, page %.1f MiB, spreadsheet file %.1f MiB\n", double(shellPeak) / 1024,
                double(pagePeak) / 1024, double(csvPeak) / 1024);
    bench::Report("report page / sqlite3 counts", bench::Median(pageRatios), "x", "<= 3", bench::Median(pageRatios) <= 3);
    bench::Report("report spreadsheet file / sqlite3 counts", bench::Median(csvRatios), "x", "<= 3",
                  bench::Median(csvRatios) <= 3);
    bench::Report("report page, peak memory", double(pagePeak) / 1024, "MiB", "<= 200", double(pagePeak) / 1024 <= 200);
    bench::Report("report spreadsheet file, peak memory", double(csvPeak) / 1024, "MiB", "<= 200",
                  double(csvPeak) / 1024 <= 200);
    std::printf("%s\n", bench::AllMet() ? "every goal met" : "a goal was missed");
    return bench::AllMet() ? 0 : 1;
}
