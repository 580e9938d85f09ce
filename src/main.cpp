#include "core/App.h"
#include "jobs/ProcessGuard.h"
#include "platform/Messages.h"

#include <QApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {
// How long a later start that must say that the catalogue is in use waits for the window system.
constexpr auto kWindowSystemWait = std::chrono::seconds(10);

// Another program holds the catalogue and did not answer: said on the standard error at once, then
// in a message once the window system is reached. A window system that does not answer in time
// (a display that hangs) does not keep this start: it ends there, having said it on the error.
int sayAlreadyRunning(int argc, char** argv)
{
    std::fprintf(stderr, "%s\n", qPrintable(App::alreadyRunningText()));
    static std::atomic_bool reached{false};
    std::thread([] {
        std::this_thread::sleep_for(kWindowSystemWait);
        if (!reached) std::_Exit(0);
    }).detach();
    QApplication qapp(argc, argv);
    reached = true;
    msg::show(App::alreadyRunningText());
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // Docking and dialog placement need window positions, which Wayland does not give.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // The data folder before anything else: a later start asks the running program and ends without
    // reaching the window system, the desktop's services or the sound, each of which may keep a start
    // waiting on a loaded machine or not answer at all.
    switch (App::holdBeforeStart()) {
    case App::Hold::Answered: return 0;
    case App::Hold::Unanswered: return sayAlreadyRunning(argc, argv);
    case App::Hold::Held: break;
    }
    QApplication qapp(argc, argv);
    // From the first instant: a quit signal that comes while a start-up message is shown ends it,
    // and the program ends there instead of going on into its event loop. The clean-up of what
    // programs that are gone left behind runs in the start-up, once the catalogue is held.
    jobs::quitOnSignals();
    if (!App::start() || jobs::quitRequested()) return 0;
    return qapp.exec();
}
