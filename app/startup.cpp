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
        Application->MainFormOnTaskBar = true;
        for (const WindowCreator& create : windows) create();
        Application->Run();
    } catch (const platform::Error& error) {
        Application->ShowException(error);
        exitCode = 1;
    } catch (...) {
        Application->ShowException(platform::Error(platform::AnsiString()));
        exitCode = 1;
    }
    Application->DestroyForms();
    return exitCode;
}

namespace {

void ReportFatal(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) return;  // the fatal message below says it all
    std::fprintf(stderr, "school-quiz: cannot open a window: %s\n", qPrintable(message.section(QLatin1Char('\n'), 0, 0)));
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
