/*
 * Copies each top-level window's _NET_WM_NAME into WM_NAME on X11. An application-wide event
 * filter reacts when a window is shown or retitled and its native window exists, reads the UTF-8
 * title from the X server and writes it back as WM_NAME. install() sets the filter up only on the
 * xcb platform.
 */
#include "platform/WindowNames.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <cstdlib>
#include <cstring>

namespace windownames {
namespace {

// The atom is created if missing (only_if_exists is 0); a failed request gives XCB_ATOM_NONE, and
// the reply is freed with free().
xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// Copies the window's _NET_WM_NAME into its WM_NAME: Latin-1 text as STRING, anything else as UTF8_STRING.
void mirror(xcb_connection_t* c, xcb_window_t window)
{
    // Interned once, on the first call, and kept for the run.
    static const xcb_atom_t netName = atom(c, "_NET_WM_NAME");
    static const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    if (netName == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return;
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, netName, utf8, 0, 16384), nullptr);
    if (!r) return;
    const QString title = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(r)),
                                            xcb_get_property_value_length(r));
    std::free(r);
    // Any character above 0xff rules out Latin-1: "Café" goes as STRING, "Кино" as UTF8_STRING.
    bool latin1 = true;
    for (QChar ch : title)
        if (ch.unicode() > 0xff) { latin1 = false; break; }
    const QByteArray bytes = latin1 ? title.toLatin1() : title.toUtf8();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, latin1 ? xcb_atom_t(XCB_ATOM_STRING) : utf8,
                        8, uint32_t(bytes.size()), bytes.constData());
    xcb_flush(c);
}

class Mirror : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::Show && e->type() != QEvent::WindowTitleChange) return false;
        auto* w = qobject_cast<QWidget*>(o);
        // Checking the created flag first keeps winId() from creating a native window early.
        if (!w || !w->isWindow() || !w->testAttribute(Qt::WA_WState_Created)) return false;
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 && x11->connection()) mirror(x11->connection(), xcb_window_t(w->winId()));
        // Returning false lets every event go on to the window unchanged.
        return false;
    }
};

} // namespace

void install()
{
    static bool installed = false;
    // qApp is null before the application object exists, so an early call does nothing and leaves
    // a later call free to install.
    if (installed || !qApp || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    installed = true;
    qApp->installEventFilter(new Mirror(qApp));
}

} // namespace windownames
