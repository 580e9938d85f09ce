#include "core/App.h"
#include "jobs/ProcessGuard.h"
#include "platform/Messages.h"
#include "platform/WindowSystem.h"

#include <QApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

namespace {
// How long a later start that must say that the catalogue is in use waits for the window system.
constexpr auto kWindowSystemWait = std::chrono::seconds(10);

void sayOnError(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
}

// The framework ends the program (abort) when its window system fails it while the application
// object is made, whatever the check before could see (a display that closes, a plugin that
// fails). For that while, such an end is a clean one: the data folder let go, with `code`, having
// said why when `why` is not empty.
class EndCleanlyWithoutWindowSystem {
public:
    EndCleanlyWithoutWindowSystem(int code, const QString& why)
    {
        code_ = code;
        why_ = why;
        previous_ = qInstallMessageHandler(&handle);
    }
    ~EndCleanlyWithoutWindowSystem() { qInstallMessageHandler(previous_); }
    EndCleanlyWithoutWindowSystem(const EndCleanlyWithoutWindowSystem&) = delete;
    EndCleanlyWithoutWindowSystem& operator=(const EndCleanlyWithoutWindowSystem&) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (previous_) previous_(type, context, text);
        if (type != QtFatalMsg) return;
        if (!why_.isEmpty()) sayOnError(why_);
        App::releaseHold();
        std::_Exit(code_);
    }
    static inline QtMessageHandler previous_ = nullptr;
    static inline int code_ = 1;
    static inline QString why_;
};

// A start that does not hold the catalogue says why (it is in use, or whether it is cannot be told)
// on the standard error at once, then in a message once the window system is reached. A window
// system that does not answer in time (a display that hangs) does not keep this start: it ends
// there, having said it on the error; so does one that cannot be reached at all.
int sayNotHeld(int argc, char** argv)
{
    const QString text = App::notHeldText();
    sayOnError(text);
    static std::atomic_bool reached{false};
    std::thread([] {
        std::this_thread::sleep_for(kWindowSystemWait);
        if (!reached) std::_Exit(0);
    }).detach();
    if (!windowsystem::unreachable(argc, argv).isEmpty()) return 0;
    const EndCleanlyWithoutWindowSystem cleanEnd(0, QString());
    QApplication qapp(argc, argv);
    reached = true;
    msg::show(text);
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
    case App::Hold::Unanswered:
    case App::Hold::CannotTell: return sayNotHeld(argc, argv);
    case App::Hold::Held: break;
    }
    // A start that cannot reach its window system says why and lets the data folder go.
    const QString cannotStart = QStringLiteral("Vistrelle cannot start: ");
    if (const QString why = windowsystem::unreachable(argc, argv); !why.isEmpty()) {
        sayOnError(cannotStart + why);
        App::releaseHold();
        return 1;
    }
    std::optional<EndCleanlyWithoutWindowSystem> cleanEnd;
    cleanEnd.emplace(1, cannotStart + QStringLiteral("its window system failed it (see above)."));
    QApplication qapp(argc, argv);
    cleanEnd.reset();
    // From the first instant: a quit signal that comes while a start-up message is shown ends it,
    // and the program ends there instead of going on into its event loop. The clean-up of what
    // programs that are gone left behind runs in the start-up, once the catalogue is held.
    jobs::quitOnSignals();
    if (!App::start() || jobs::quitRequested()) return 0;
    return qapp.exec();
}
