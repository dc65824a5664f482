// SPDX-License-Identifier: GPL-3.0-or-later
// Every test runs on Qt's offscreen platform, with the application object
// prepared as at start-up, under a watchdog: a test that runs past its bound
// or grows past its memory bound ends the process with a message naming it,
// so that a stuck test fails at once instead of holding CI.

#include <gtest/gtest.h>

#include <QApplication>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/application.h"
#include "tests/support/set_up_guard.h"

namespace {

using Clock = std::chrono::steady_clock;

long ResidentMiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        long kib = 0;
        if (key == "VmRSS:" && status >> kib) return kib / 1024;
    }
    return 0;
}

long Setting(const char* name, long fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::strtol(value, nullptr, 10) : fallback;
}

class Watchdog : public ::testing::EmptyTestEventListener {
public:
    Watchdog()
        : seconds_(Setting("SCHOOL_QUIZ_TEST_SECONDS", 30)),
          mebibytes_(Setting("SCHOOL_QUIZ_TEST_MIB", 2048)),
          watcher_([this] { Watch(); }) {}
    // The test program ends only once the watcher has stopped reading.
    ~Watchdog() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        watcher_.join();
    }

private:
    void OnTestStart(const ::testing::TestInfo& test) override {
        std::lock_guard<std::mutex> lock(mutex_);
        name_ = std::string(test.test_suite_name()) + "." + test.name();
        started_ = Clock::now();
        running_ = true;
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
    }
    void Watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stopping_) {
            wake_.wait_for(lock, std::chrono::milliseconds(200));
            if (stopping_ || !running_) continue;
            const auto ran = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started_).count();
            const long resident = ResidentMiB();
            if (ran < seconds_ && resident < mebibytes_) continue;
            std::fprintf(stderr, "\nwatchdog: %s ran %lld s (bound %ld s) and holds %ld MiB (bound %ld MiB): failed\n",
                         name_.c_str(), static_cast<long long>(ran), seconds_, resident, mebibytes_);
            std::fflush(stderr);
            std::_Exit(2);
        }
    }
    const long seconds_;
    const long mebibytes_;
    std::mutex mutex_;
    std::string name_;
    Clock::time_point started_;
    bool running_ = false;
    bool stopping_ = false;
    std::condition_variable wake_;
    std::thread watcher_;  // last: it starts once everything it reads exists
};

}  // namespace

int main(int argc, char** argv) {
    // A school screen of 1280 x 1024 at 96 dots per inch; a run under an X
    // server (Xvfb) asks for its display instead, to meet what a pupil's
    // desktop does with focus and keys.
    if (qEnvironmentVariable("SCHOOL_QUIZ_TEST_PLATFORM") == QLatin1String("xcb"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    else
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" SCHOOL_QUIZ_OFFSCREEN_CONFIG);
    // The machine's own administrator's file stays out of every test: a
    // folder that does not exist stands for the system's.
    qputenv("XDG_CONFIG_DIRS", "/nonexistent/school-quiz-tests");
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::GuardSuiteSetUps();
    ::testing::UnitTest::GetInstance()->listeners().Append(new Watchdog);
    QApplication qt(argc, argv);
    platform::Application->Initialize(argc, argv);
    platform::Application->MainFormOnTaskBar = true;  // as at start-up
    const int result = RUN_ALL_TESTS();
    platform::Application->DestroyForms();
    return result;
}
