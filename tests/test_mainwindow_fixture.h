#pragma once
// A started program in a temporary HOME for the main-window tests: App::start() against a real
// catalogue, every message recorded, and every window of the run removed afterwards.
#include "core/App.h"
#include "core/WindowP.h"
#include "mainwindow/Window1.h"
#include "mainwindow/Window1a.h"
#include "profile/Window4.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>

#include <ostream>


namespace mwtest {

inline void sendMouse(QWidget* w, QEvent::Type type, const QPoint& at, Qt::MouseButton button,
                      Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const QPointF local(at);
    const QPointF global(w->mapToGlobal(at));
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, local, local, global, button, held, mods);
    QApplication::sendEvent(w, &e);
}

inline void click(QWidget* w, const QPoint& at, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    sendMouse(w, QEvent::MouseButtonPress, at, button, mods);
    sendMouse(w, QEvent::MouseButtonRelease, at, button, mods);
}

inline void click(QWidget* w) { click(w, w->rect().center()); }

// A click on a row of the playlist list, as the user makes it.
inline void clickRow(Window1* w, int row)
{
    const QRect r = w->Listbox1->visualRect(w->Listbox1Model->index(row, 0));
    click(w->Listbox1->viewport(), r.center());
}

class Started : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(App::start());
        w = Window1::existing();
        ASSERT_NE(w, nullptr);
        db = App::instance()->myDB;
    }
    void TearDown() override
    {
        delete Window1a::existing();
        delete Window4::existing();
        delete Window1::existing();
        delete WindowP::existing();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString playlists() const { return App::instance()->dFdr3; }
    Rows playlistRows() { return db->select(QStringLiteral("SELECT playName, playNick, playColor FROM Playlists ORDER BY ID")); }

    testsupport::TempHome home;
    testsupport::Recorder rec;
    Window1* w = nullptr;
    Database* db = nullptr;
};

} // namespace mwtest
