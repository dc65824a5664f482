// SPDX-License-Identifier: GPL-3.0-or-later
// A program for the journal's process tests: the real program's windows,
// offscreen, played by a scripted pupil, or the journal alone.
//
//   journal_driver windows N   plays N runs with retakes (0: until killed);
//                              prints "LISTED <run id> <grade shown> <grade due>"
//                              once each run's results take input
//   journal_driver pupil FIRST SURNAME CLASS W [TYPED]
//                              registers with these texts typed into the
//                              registration window, plays one run with the
//                              first W answers wrong (TYPED: what is typed
//                              for them, by question) and leaves
//   journal_driver practice N end|open
//                              begins a practice session and keeps N
//                              answers through the journal, printing
//                              "KEPT <k>" once answer k is told kept; "end"
//                              then ends the session, lets the sender
//                              deliver and stops; "open" waits to be killed
//   journal_driver api N       keeps N runs through the journal itself and
//                              prints "KEPT <run id>" for each; at the end
//                              the sender delivers what waits (api 0: the
//                              journal starts, folds in the runs kept beside
//                              it, and stops)
//
// The settings come from the file named by JOURNAL_SETTINGS (none: the
// defaults), the data folder from XDG_DATA_HOME.

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit4.h"
#include "platform/application.h"
#include "journal/practice.h"
#include "journal/testing.h"
#include "tests/support/quiz_test.h"
#include "app/startup.h"
#include "platform/text.h"

using namespace quiztest;

namespace {

// Run r answers r % 4 questions wrong.
QString Answer(int r, int k, int a, int b) { return k <= r % 4 ? QString::number(a * b + 1) : QString::number(a * b); }
int GradeDue(int r) { return 5 - r % 4; }

struct Windows {
    int runs = 0;
    int played = 0;
    Script script;

    void Next() {
        const int r = played;
        AnswerRun(script, {[r](int k, int a, int b) { return Answer(r, k, a, b); }});
        script.When(
            "the results window waits", [] { return Waiting(Form4); },
            [this] {
            // The window takes input: the run is kept from now on.
            const std::string id = journal::LastRunId();
            std::printf("LISTED %s %s %d\n", id.empty() ? "-" : id.c_str(),
                        platform::ToUtf8(Form4->Label1->Caption()).c_str(), GradeDue(played));
            std::fflush(stdout);
            ++played;
            if (runs > 0 && played >= runs) {
                Click(Form4->BitBtn2);
                return;
            }
            Next();
            Click(Form4->BitBtn1);
            });
    }

    int Play(int argc, char** argv) {
        FakeClock clock;
        clock.Install();
        Register(script, QStringLiteral(u"Соня"), QStringLiteral(u"Громова"), QStringLiteral(u"6Г"));
        Next();
        script.Start();
        return app::StartUp(argc, argv, app::StandardWindows());
    }
};

// One pupil's run as typed, for the report's tests: the first `wrong`
// answers wrong, each typed as `typed` gives it (by question, separated by
// commas: "+1" the product plus one, else the text itself, a blank too),
// else the product plus one.
int PlayPupil(const QString& first, const QString& surname, const QString& className, int wrong, const QString& typed,
              int argc, char** argv) {
    FakeClock clock;
    clock.Install();
    Script script;
    Register(script, first, surname, className);
    const QStringList texts = typed.isNull() ? QStringList() : typed.split(u',');
    AnswerRun(script, {[wrong, texts](int k, int a, int b) {
                  if (k > wrong) return QString::number(a * b);
                  if (k <= texts.size() && texts[k - 1] != QStringLiteral("+1")) return texts[k - 1];
                  return QString::number(a * b + 1);
              }});
    script.When(
        "the results window waits", [] { return Waiting(Form4); }, [] { Click(Form4->BitBtn2); });
    script.Start();
    return app::StartUp(argc, argv, app::StandardWindows());
}

int Api(int runs) {
    journal::Start();
    for (int r = 0; r < runs; ++r) {
        journal::Run run;
        run.firstName = "Процесс";
        run.surname = std::to_string(::getpid());
        run.className = "9Ж";
        run.rightCount = 20 - r % 4;
        run.grade = GradeDue(r);
        for (int k = 1; k <= 20; ++k)
            run.answers.push_back({k, k % 9 + 1, r % 9 + 1, (k % 9 + 1) * (r % 9 + 1), std::to_string(k), k, {}});
        const std::string id = journal::Record(run);
        std::printf("KEPT %s\n", id.empty() ? "-" : id.c_str());
        std::fflush(stdout);
    }
    journal::SenderIdle(120000);
    journal::Stop();
    return 0;
}

struct Practice {
    int answers = 0;
    bool end = false;
    int kept = 0;
    std::string session;

    void Next() {
        if (kept == answers) {
            if (!end) return;  // waits for the kill
            journal::EndPractice(session, [](bool ended) {
                std::printf(ended ? "ENDED\n" : "NOT ENDED\n");
                journal::SenderIdle(120000);
                journal::Stop();
                QCoreApplication::exit(ended ? 0 : 1);
            });
            return;
        }
        const int a = kept % 9 + 1;
        const journal::PracticeAnswer answer{a, 7, std::to_string(a * 7), true, 900 + kept, kept % 3 == 0};
        journal::KeepPracticeAnswer(session, answer, [this](bool done) {
            if (!done) {
                std::printf("NOT KEPT\n");
                QCoreApplication::exit(1);
                return;
            }
            std::printf("KEPT %d\n", ++kept);
            std::fflush(stdout);
            Next();
        });
    }

    int Play() {
        journal::Start();
        session = journal::BeginPractice({"Соня", "Громова", "6Г"}, [this](bool begun) {
            std::printf("BEGUN %s\n", begun ? session.c_str() : "-");
            std::fflush(stdout);
            if (begun) Next();
        });
        return QCoreApplication::exec();
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: journal_driver windows|api N | pupil FIRST SURNAME CLASS W [TYPED]\n");
        return 2;
    }
    // The school screen of the other tests: 1280 x 1024 at 96 dots per inch.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" SCHOOL_QUIZ_OFFSCREEN_CONFIG);
    QApplication qt(argc, argv);
    platform::Application->Initialize(argc, argv);
    const char* settings = std::getenv("JOURNAL_SETTINGS");
    journal::UseSettingsFiles("/nonexistent/school-quiz.conf", settings ? settings : "/nonexistent/user.conf");
    char* args[] = {argv[0], nullptr};
    int one = 1;
    if (!std::strcmp(argv[1], "pupil")) {
        if (argc != 6 && argc != 7) return 2;
        return PlayPupil(QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4]),
                         std::atoi(argv[5]), argc == 7 ? QString::fromUtf8(argv[6]) : QString(), one, args);
    }
    const int runs = std::atoi(argv[2]);
    if (!std::strcmp(argv[1], "api")) return Api(runs);
    if (!std::strcmp(argv[1], "practice")) {
        Practice practice;
        practice.answers = runs;
        practice.end = argc > 3 && !std::strcmp(argv[3], "end");
        return practice.Play();
    }
    Windows windows;
    windows.runs = runs;
    return windows.Play(one, args);
}
