#include "core/App.h"
#include "jobs/ProcessGuard.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Docking and dialog placement need window positions, which Wayland does not give.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication qapp(argc, argv);
    jobs::installProcessGuards();
    if (!App::start()) return 0;
    return qapp.exec();
}
