#include "startup.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "application.h"
#include "journal.h"

namespace app {

using platform::Application;

std::vector<WindowCreator> StandardWindows() {
    return {
        [] { Application->CreateForm(Form2); },
        [] { Application->CreateForm(Form3); },
        [] { Application->CreateForm(Form1); },
        [] { Application->CreateForm(Form4); },
    };
}

int StartUp(int& argc, char** argv, const std::vector<WindowCreator>& windows) {
    int exitCode = 0;
    try {
        Application->Initialize(argc, argv);
        qInstallMessageHandler(nullptr);  // the window system is reached: Qt's own messages again
        Application->MainFormOnTaskBar = true;
        Application->SetIcon(":/icon/school-quiz.png");
        for (const WindowCreator& create : windows) create();
        Application->Run();
    } catch (const platform::Error& error) {
        Application->ShowException(error);
        exitCode = 1;
    } catch (...) {
        Application->ShowException(platform::Error(platform::AnsiString()));
        exitCode = 1;
    }
    // The sender ends its delivery while the toolkit still exists.
    journal::Stop();
    Application->Finalize();
    return exitCode;
}

namespace {

// The warnings before a fatal message name its cause ("could not connect to
// display :1"); they are kept, and only the cause is printed.
QString gFirstWarning;

void ReportFatal(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) {
        if (gFirstWarning.isEmpty() && type == QtWarningMsg) gFirstWarning = message.section(QLatin1Char('\n'), 0, 0);
        return;
    }
    const QString cause = gFirstWarning.isEmpty() ? message.section(QLatin1Char('\n'), 0, 0) : gFirstWarning;
    std::fprintf(stderr, "school-quiz: cannot open a window: %s\n", qPrintable(cause));
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

void RefuseToStartWithoutDisplay() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "school-quiz: no display: start it in a desktop session (DISPLAY is not set)\n");
        std::exit(1);
    }
    // A display that cannot be reached ends in one line, not in an abort.
    qInstallMessageHandler(ReportFatal);
#endif
}

}  // namespace app
