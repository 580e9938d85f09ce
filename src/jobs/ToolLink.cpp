/*
 * Keeps a process-wide table from tool window class names to two getter functions and answers the
 * progress window's lookups through it. registerToolWindow adds an entry, or replaces one of the
 * same name; toolInstance and toolExisting call the matching getter, or give nullptr when the name
 * is not registered or its getter is null. The field and timer helpers find children by object
 * name, so they do nothing when the window, the field or the timer is absent.
 */
#include "jobs/ToolLink.h"

#include <QHash>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

namespace jobs {

namespace {
struct Getters { WindowGetter instance = nullptr, existing = nullptr; };
QHash<QString, Getters>& registry()
{
    // Made on the first call, so a registration made at any point of start-up finds the table
    // ready.
    static QHash<QString, Getters> r;
    return r;
}
} // namespace

void registerToolWindow(const QString& name, WindowGetter instance, WindowGetter existing)
{
    registry().insert(name, {instance, existing});
}

QWidget* toolInstance(const QString& name)
{
    const auto it = registry().constFind(name);
    return it == registry().constEnd() || !it->instance ? nullptr : it->instance();
}

QWidget* toolExisting(const QString& name)
{
    const auto it = registry().constFind(name);
    return it == registry().constEnd() || !it->existing ? nullptr : it->existing();
}

void setToolField(const QString& toolName, const QString& field, const QString& text)
{
    if (QWidget* w = toolInstance(toolName))
        if (auto* f = w->findChild<QLineEdit*>(field)) f->setText(text);
}

void reportDone(const QString& toolName)
{
    if (QWidget* w = toolInstance(toolName)) {
        if (auto* f = w->findChild<QLineEdit*>(QStringLiteral("DoneField1"))) {
            f->setText(QString());
            f->setText(QStringLiteral("1"));
        }
    }
}

void stopToolTimer(const QString& toolName)
{
    if (QWidget* w = toolExisting(toolName))
        if (auto* t = w->findChild<QTimer*>(QStringLiteral("Timer1"), Qt::FindDirectChildrenOnly)) t->stop();
}

} // namespace jobs
