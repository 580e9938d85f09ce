#include "core/App.h"
#include "jobs/ProcessGuard.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Docking and dialog placement need window positions, which Wayland does not give.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication qapp(argc, argv);
    // From the first instant: a quit signal that comes while a start-up message is shown ends it,
    // and the program ends there instead of going on into its event loop. The clean-up of what
    // programs that are gone left behind runs in the start-up, once the catalogue is held.
    jobs::quitOnSignals();
    if (!App::start() || jobs::quitRequested()) return 0;
    return qapp.exec();
}
