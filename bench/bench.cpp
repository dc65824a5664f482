// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of what a pupil feels, each against its goal:
//   start-up until the registration window waits, against a bare Qt Widgets
//   program and against a plain Qt program that builds and shows the same
//   two windows (offscreen, and under Xvfb when a display is given);
//   peak resident memory of the same start-up against the floor;
//   the next-question handler per press, with the clock replaced;
//   processor time used while a draw waits for the clock's next second;
//   opening the results with a comment file of one huge line.
// Prints every figure with its goal; exits with 1 when a goal is missed.
//
//   school-quiz-bench [--runs N] [--xvfb DISPLAY]

#include <QApplication>
#include <QWidget>
#include <QTimer>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "forms/Unit2.h"
#include "tests/support/module_state.h"
#include "forms/Unit4.h"

#include <QEventLoop>
#include "platform/application.h"
#include "platform/clock.h"
#include "bench/figures.h"
#include "journal/testing.h"
#include "tests/support/pg_server.h"
#include "app/startup.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
    double seconds = 0;
    long peakKiB = 0;
};

std::string Here(const char* argv0) {
    std::string path = argv0;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Runs a program to its end: its wall time and peak resident memory.
Sample RunChild(const std::string& program, const std::string& platform, const std::string& display, std::string option = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) && std::strncmp(*e, "DISPLAY=", 8)) env.emplace_back(*e);
    env.push_back("QT_QPA_PLATFORM=" + platform);
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), option.empty() ? nullptr : option.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
        std::perror(program.c_str());
        std::exit(2);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto end = Clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s on %s failed\n", program.c_str(), platform.c_str());
        std::exit(2);
    }
    return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}

using bench::Median;
using bench::Report;

void StartUp(const std::string& here, const std::string& platform, const std::string& display, int runs) {
    std::vector<double> floor, plain, quiz, practice, ratios, plainRatios, practiceRatios;
    long floorPeak = 0, quizPeak = 0;
    RunChild(here + "/bench_floor", platform, display);  // warm the caches once
    RunChild(here + "/bench_plain", platform, display);
    RunChild(here + "/bench_startup", platform, display);
    for (int i = 0; i < runs; ++i) {
        // Side by side, so that a noisy machine slows all alike.
        const Sample f = RunChild(here + "/bench_floor", platform, display);
        const Sample p = RunChild(here + "/bench_plain", platform, display);
        const Sample q = RunChild(here + "/bench_startup", platform, display);
        const Sample t = RunChild(here + "/bench_startup", platform, display, "--practice");
        practice.push_back(t.seconds);
        practiceRatios.push_back(t.seconds / q.seconds);
        floor.push_back(f.seconds);
        plain.push_back(p.seconds);
        quiz.push_back(q.seconds);
        ratios.push_back(q.seconds / f.seconds);
        plainRatios.push_back(q.seconds / p.seconds);
        floorPeak = std::max(floorPeak, f.peakKiB);
        quizPeak = std::max(quizPeak, q.peakKiB);
    }
    const std::string name = platform == "xcb" ? "Xvfb" : platform;
    std::printf("start-up on %s: floor %.1f ms, the same two windows with Qt alone %.1f ms, school-quiz %.1f ms"
                " (medians of %d)\n",
                name.c_str(), Median(floor) * 1000, Median(plain) * 1000, Median(quiz) * 1000, runs);
    std::printf("start-up on %s: school-quiz --practice %.1f ms beside the test's %.1f ms\n", name.c_str(),
                Median(practice) * 1000, Median(quiz) * 1000);
    Report(("start-up / floor, " + name).c_str(), Median(ratios), "x", "<= 1.3", Median(ratios) <= 1.3);
    Report(("start-up of --practice / the test's, " + name).c_str(), Median(practiceRatios), "x", "<= 1.05",
           Median(practiceRatios) <= 1.05);
    Report(("start-up / the two windows with Qt alone, " + name).c_str(), Median(plainRatios), "x", "<= 1.05",
           Median(plainRatios) <= 1.05);
    const double extraMiB = double(quizPeak - floorPeak) / 1024;
    std::printf("peak resident memory on %s: floor %.1f MiB, school-quiz %.1f MiB\n", name.c_str(), double(floorPeak) / 1024,
                double(quizPeak) / 1024);
    Report(("peak memory - floor, " + name).c_str(), extraMiB, "MiB", "<= 20", extraMiB <= 20);
}

// The next-question handler over whole runs: every press, and the press
// that lists the results (the one that answers question 20) on its own.
struct PressTimes {
    std::vector<double> all;
    std::vector<double> listing;
};

void Press(PressTimes& times) {
    // Between two presses the event loop runs, as it does while the pupil types.
    QCoreApplication::processEvents();
    const bool lists = MultiplicationState.inr == 20;
    const auto start = Clock::now();
    Form2->BitBtn1Click(Form2->BitBtn1);
    // The listing press lasts until the results take input: until the run
    // is kept by the journal's thread.
    if (lists)
        while (!Form4->TakesInput() && Clock::now() - start < std::chrono::seconds(30))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    times.all.push_back(ms);
    if (lists) times.listing.push_back(ms);
}

// Twenty presses a run; the first run's first press draws question 1, and
// from then on the listing press draws question 1 of the next run.
void PlayRuns(int runs, PressTimes& times) {
    for (int press = 0; press < 20 * runs; ++press) Press(times);
}

// The windows as during a run; the results window closes as soon as it has
// been filled (the pupil leaves the results at once).
void CreateWindowsForPresses() {
    for (const auto& create : app::StandardWindows()) create();
    Form2->Window()->show();
    platform::Application->PrepareWindows();
    QCoreApplication::processEvents();
    auto fill = Form4->OnActivate;
    Form4->OnActivate = [fill] {
        fill();
        Form4->Close();
    };
}

// The journal's settings for the benchmarks, in a folder of their own.
struct JournalSettings {
    std::string folder;
    JournalSettings() {
        // Beside the user's own data, on the same disk, not in a memory
        // file system.
        const char* home = std::getenv("HOME");
        std::string name = std::string(home ? home : "/tmp") + "/.cache/school-quiz-bench-XXXXXX";
        std::filesystem::create_directories(std::filesystem::path(name).parent_path());
        folder = mkdtemp(name.data()) ? name : "/tmp";
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        Use("");
    }
    ~JournalSettings() {
        journal::Stop();
        std::filesystem::remove_all(folder);
    }
    // Writes the user's settings and starts the journal as the registration
    // window does.
    void Use(const std::string& ini) {
        journal::Stop();
        std::ofstream(folder + "/user.conf") << ini;
        journal::UseSettingsFiles(folder + "/admin.conf", folder + "/user.conf");
        journal::StartWhenWaiting();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

// Start-up until the registration window waits, journal on (the default)
// against off, in turns.
void JournalStartUp(const std::string& here, int runs) {
    char name[] = "/tmp/school-quiz-bench-XXXXXX";
    const std::string folder = mkdtemp(name) ? name : "/tmp";
    std::filesystem::create_directories(folder + "/on/school-quiz");
    std::filesystem::create_directories(folder + "/off/school-quiz");
    std::ofstream(folder + "/off/school-quiz/school-quiz.conf") << "[journal]\nbackend=off\n";
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    std::vector<double> on, off, ratios;
    for (int i = 0; i <= runs; ++i) {
        setenv("XDG_CONFIG_HOME", (folder + "/off").c_str(), 1);
        const double o = RunChild(here + "/bench_startup", "offscreen", "").seconds;
        setenv("XDG_CONFIG_HOME", (folder + "/on").c_str(), 1);
        const double j = RunChild(here + "/bench_startup", "offscreen", "").seconds;
        if (i == 0) continue;  // warms the caches
        off.push_back(o);
        on.push_back(j);
        ratios.push_back(j / o);
    }
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(folder);
    std::printf("start-up on offscreen: journal off %.1f ms, on %.1f ms (medians of %d)\n", Median(off) * 1000,
                Median(on) * 1000, runs);
    Report("start-up, journal on / off", Median(ratios), "x", "<= 1.02", Median(ratios) <= 1.02);
}

void Presses(int runs) {
    std::time_t second = 1700000000;
    platform::ReplaceClock([&] { return second; }, [&] { ++second; });
    CreateWindowsForPresses();
    JournalSettings settings;  // the shipped default: the local SQLite journal
    PressTimes times;
    PlayRuns(runs, times);
    platform::ReplaceClock({}, {});
    std::printf("presses: %zu over %d whole runs, journal on (SQLite)\n", times.all.size(), runs);
    Report("press, median", Median(times.all), "ms", "< 1", Median(times.all) < 1);
    if (std::getenv("SCHOOL_QUIZ_BENCH_VERBOSE"))
        for (std::size_t i = 0; i < times.all.size(); ++i)
            if (times.all[i] > 2) std::printf("  press %zu of run %zu: %.2f ms\n", i % 20 + 1, i / 20 + 1, times.all[i]);
    const auto worst = std::max_element(times.all.begin(), times.all.end());
    std::printf("worst press: press %ld of run %ld\n", (worst - times.all.begin()) % 20 + 1,
                (worst - times.all.begin()) / 20 + 1);
    Report("press, worst", *worst, "ms", "< 10", *worst < 10);
    platform::Application->DestroyForms();
}

double Worst(const std::vector<double>& values) { return *std::max_element(values.begin(), values.end()); }

void ListingSideBySide(const char* what, const char* a, const std::vector<double>& first, const char* b,
                       const std::vector<double>& second) {
    std::printf("%s: %s median %.2f ms, worst %.2f ms; %s median %.2f ms, worst %.2f ms (%zu runs each)\n", what, a,
                Median(first), Worst(first), b, Median(second), Worst(second), first.size());
}

// The press that lists the results, journal off against on, runs taken in
// turns so that a noisy machine slows both alike; then with a server that is
// up against one that drops every packet.
void ListingPresses(int runs) {
    std::time_t second = 1700000000;
    platform::ReplaceClock([&] { return second; }, [&] { ++second; });
    CreateWindowsForPresses();
    JournalSettings settings;
    PressTimes off, on;
    int kept = 0;
    for (int run = 0; run < 2 * runs; ++run) {
        const bool journal = run % 2;
        settings.Use(journal ? "" : "[journal]\nbackend=off\n");
        PlayRuns(1, journal ? on : off);
        kept += !journal::LastRunId().empty();
    }
    if (kept != runs) {
        std::printf("the journal kept %d runs of %d\n", kept, runs);
        bench::AllMet() = false;
    }
    ListingSideBySide("listing press", "journal off", off.listing, "SQLite", on.listing);
    Report("listing press, SQLite - off, median", Median(on.listing) - Median(off.listing), "ms", "<= 5",
           Median(on.listing) - Median(off.listing) <= 5);
    Report("listing press, SQLite - off, worst", Worst(on.listing) - Worst(off.listing), "ms", "<= 5",
           Worst(on.listing) - Worst(off.listing) <= 5);

    pgtest::PgServer server;
    if (!server.Ok()) {
        std::printf("no PostgreSQL server for the benchmark: %s\n", server.Error().c_str());
        bench::AllMet() = false;
    } else {
        server.CreateDatabase("bench");
        PressTimes up, unreachable;
        settings.Use("[journal]\nbackend=postgresql\nconnection=\"" + server.SuperConnection("bench") + "\"\n");
        PlayRuns(runs, up);
        journal::SenderIdle(30000);
        // A port that drops every packet: the sender waits for its connect
        // timeout at every pass.
        pgtest::SilentPort silent;
        settings.Use("[journal]\nbackend=postgresql\nconnection=\"host=127.0.0.1 port=" + std::to_string(silent.Port()) +
                     " dbname=bench user=pupils\"\n");
        PlayRuns(runs, unreachable);
        ListingSideBySide("listing press, postgresql", "server up", up.listing, "unreachable", unreachable.listing);
        // "No slower": within the noise of a millisecond.
        Report("listing press, unreachable - up, median", Median(unreachable.listing) - Median(up.listing), "ms", "<= 1",
               Median(unreachable.listing) - Median(up.listing) <= 1);
        Report("listing press, unreachable - up, worst", Worst(unreachable.listing) - Worst(up.listing), "ms", "<= 1",
               Worst(unreachable.listing) - Worst(up.listing) <= 1);
        const auto stop = Clock::now();
        journal::Stop();
        std::printf("end of the program with the server unreachable: %.1f s\n",
                    std::chrono::duration<double>(Clock::now() - stop).count());
    }
    platform::ReplaceClock({}, {});
    platform::Application->DestroyForms();
}

// The press that opens the results, with the results window drawn, when the
// grade's comment file is one line of a mebibyte without a blank (as a
// damaged file is) and when it is a short comment.
void HugeComment(int runs) {
    std::time_t second = 1700000000;
    platform::ReplaceClock([&] { return second; }, [&] { ++second; });
    const std::filesystem::path previous = std::filesystem::current_path();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("school-quiz-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    ResetModuleState();
    for (const auto& create : app::StandardWindows()) create();
    Form2->Window()->show();
    platform::Application->PrepareWindows();
    QCoreApplication::processEvents();
    Form2->BitBtn1Click(Form2->BitBtn1);  // question 1, as the start button draws it
    auto fill = Form4->OnActivate;
    Form4->OnActivate = [fill] {
        fill();
        (void)Form4->Window()->grab();  // laid out and drawn as the pupil sees it
        Form4->Close();
    };
    auto opening = [&](const std::string& comment) {
        std::ofstream(folder / "a2.txn", std::ios::binary | std::ios::trunc) << comment;
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            for (int press = 1; press < 20; ++press) Form2->BitBtn1Click(Form2->BitBtn1);
            QCoreApplication::processEvents();
            const auto start = Clock::now();
            Form2->BitBtn1Click(Form2->BitBtn1);
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        return Median(times);
    };
    const double shortComment = opening("Таблицу умножения надо повторить.\r\n");
    const double hugeLine = opening(std::string(1024 * 1024, '\xC0'));
    std::printf("results opened: short comment %.1f ms, one line of 1 MiB %.1f ms\n", shortComment, hugeLine);
    Report("results, 1 MiB comment line - short comment", hugeLine - shortComment, "ms", "<= 50",
           hugeLine - shortComment <= 50);
    platform::Application->DestroyForms();
    platform::ReplaceClock({}, {});
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void Wait() {
    double cpu = 0, wall = 0;
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        const double cpuStart = CpuSeconds();
        platform::WaitForNextSecond(std::time(nullptr));
        cpu += CpuSeconds() - cpuStart;
        wall += std::chrono::duration<double>(Clock::now() - start).count();
    }
    std::printf("wait for the next second: %.3f s of wall time, %.4f s of processor time\n", wall, cpu);
    Report("processor time / wall time of the wait", 100 * cpu / wall, "%", "< 5", cpu / wall < 0.05);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int runs = 15;
    std::string xvfb;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs"))
            runs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--xvfb"))
            xvfb = argv[++i];
    }
    const std::string here = Here(argv[0]);
    StartUp(here, "offscreen", "", runs);
    if (!xvfb.empty()) StartUp(here, "xcb", xvfb, runs);
    JournalStartUp(here, runs);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::Application->Initialize(argc, argv);
    Presses(50);
    ListingPresses(runs < 20 ? 20 : runs);
    HugeComment(5);
    Wait();
    std::printf("%s\n", bench::AllMet() ? "every goal met" : "a goal was missed");
    // As the program ends: the journal's thread first, while Qt's SQL drivers are there.
    journal::Stop();
    platform::Application->Finalize();
    return bench::AllMet() ? 0 : 1;
}
