// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup.h"

#include <cstring>

#include "forms/ClassList.h"
#include "forms/Practice.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "platform/application.h"
#include "journal/journal.h"

namespace app {

using platform::Application;

// Nothing is created here: the functions run later, in StartUp, once the application object is
// initialised. Their order in the list is the order of creation.
std::vector<WindowCreator> StandardWindows() {
    return {
        [] { Application->CreateForm(Form2); },
        [] { Application->CreateForm(Form3); },
        [] { Application->CreateForm(Form1); },
        [] { Application->CreateForm(Form4); },
    };
}

bool AsksForPractice(int argc, char** argv) { return argc >= 2 && std::strcmp(argv[1], "--practice") == 0; }

// The practice window comes first because the registration's hook calls it. The hook is set right
// after Form1 is created, before the event loop can let a pupil register, and reads FormPractice
// only when it runs.
std::vector<WindowCreator> PracticeWindows() {
    return {
        [] { Application->CreateForm(FormPractice); },
        [] {
        Application->CreateForm(Form1);
        Form1->AfterRegistration = [] { FormPractice->Begin(); };
        },
        };
}

// Both handlers fall through to the same closing steps, so the journal, the class list and the
// toolkit are shut down after an error too.
int StartUp(int& argc, char** argv, const std::vector<WindowCreator>& windows) {
    int exitCode = 0;
    try {
        Application->Initialize(argc, argv);
        Application->MainFormOnTaskBar = true;
        Application->SetIcon(":/icon/school-quiz.png", {{16, ":/icon/school-quiz-16.rgba"},
                                                        {32, ":/icon/school-quiz-32.rgba"},
                                                        {48, ":/icon/school-quiz-48.rgba"},
                                                        {64, ":/icon/school-quiz-64.rgba"}});
        // An exception from one creator skips the remaining windows and the event loop.
        for (const WindowCreator& create : windows) create();
        Application->Run();
    } catch (const platform::Error& error) {
        Application->ShowException(error);
        exitCode = 1;
    } catch (...) {
        // Any other exception, a standard one included, is shown without its own text.
        Application->ShowException(platform::Error(platform::AnsiString()));
        exitCode = 1;
    }
    // The sender ends its delivery while the toolkit still exists.
    journal::Stop();
    // Like the journal, stopped before Finalize.
    StopClassList();
    Application->Finalize();
    return exitCode;
}

}  // namespace app
