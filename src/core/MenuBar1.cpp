#include "core/MenuBar1.h"

#include <QAction>
#include <QHash>
#include <QMenuBar>
#include <QMetaObject>
#include <QWidget>

namespace MenuBar1 {

namespace {
QHash<QString, QAction*>& items()
{
    static QHash<QString, QAction*> h;
    return h;
}
} // namespace

QMenuBar* install(QWidget* window)
{
    auto* bar = new QMenuBar(window);
    bar->setObjectName(QStringLiteral("MenuBar1"));
    return bar;
}

QAction* item(const QString& name) { return items().value(name, nullptr); }

QMenu* menu(const QString&) { return nullptr; }

bool dispatch(QWidget* window, const QString& name)
{
    bool handled = false;
    const QByteArray method = QByteArray("_") + name.toLatin1() + "_Action";
    if (!window) return false;
    QMetaObject::invokeMethod(window, method.constData(), Qt::DirectConnection, Q_RETURN_ARG(bool, handled));
    return handled;
}

} // namespace MenuBar1
