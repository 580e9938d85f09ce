/*
 * Builds the media-information window, a dark text area under the shared menu bar that shows the
 * merged output of one external program run on a movie. The file also holds the helpers that
 * Window6 shares: the translucency wiring, the black face with its menu bar, the palette reset for
 * that bar, and the menu states. runReport keeps at most one QProcess in proc_. dropProcess lets
 * go of that process before each new run and in the destructor, so signals from an older run never
 * reach the window.
 */
#include "profile/Window5.h"

#include "core/App.h"
#include "core/MenuBar1.h"
#include "platform/Opacity.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QVBoxLayout>
#include <algorithm>

// A zero maximum gives full opacity and avoids dividing by zero. Otherwise the ratio is floored at
// 0.1: on the range 0..100, a value of 95 gives 0.95 and a value of 0 gives 0.1.
double translucencyAlpha(int value, int maximum)
{
    if (maximum == 0) return 1.0;
    return std::max(0.1, double(value) / double(maximum));
}

void wireTranslucency(QWidget* window, QSlider* slider, QPushButton* button, QTimer* timer)
{
    slider->setRange(0, 100);
    slider->setSingleStep(1);
    slider->setPageStep(20);
    slider->setTracking(false);
    slider->setValue(100);
    slider->hide();
    button->hide();
    timer->setInterval(2000);
    timer->setSingleShot(false);
    // The button and the timer both set 95 rather than stepping. valueChanged fires only on a real
    // change, so once the slider sits at 95 each 2000 ms tick is silent, and the ticks only pull
    // back a slider that was moved away.
    QObject::connect(button, &QPushButton::clicked, slider, [slider] { slider->setValue(95); });
    QObject::connect(timer, &QTimer::timeout, slider, [slider] { slider->setValue(95); });
    QObject::connect(slider, &QSlider::valueChanged, window, [window, slider](int v) {
        setOpacity(window, float(translucencyAlpha(v, slider->maximum())));
    });
    timer->start();
}

// Each brush is copied from the application's palette for the control's class into the control's
// own palette, across all colour groups, skipping NoRole.
void keepStandardColours(QWidget* control)
{
    // Every role is set on its own, so none of them is taken from the black window any more.
    const QPalette standard = QApplication::palette(control);
    QPalette p = control->palette();
    for (int g = 0; g < QPalette::NColorGroups; ++g) {
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            if (r == QPalette::NoRole) continue;
            const auto group = QPalette::ColorGroup(g);
            const auto role = QPalette::ColorRole(r);
            p.setBrush(group, role, standard.brush(group, role));
        }
    }
    control->setPalette(p);
}

namespace {
using MenuBar1::setItemEnabled;
using MenuBar1::setMenuEnabled;
using MenuBar1::setMenuVisible;
} // namespace

// The Window role is black and auto-fill is on, so the face is painted. Zero margins and zero
// spacing let the content fill everything under the bar. The bar's palette is then reset so its
// texts are not black on black.
QVBoxLayout* blackFaceWithMenuBar(QWidget* window)
{
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, Qt::black);
    window->setPalette(pal);
    window->setAutoFillBackground(true);
    auto* lay = new QVBoxLayout(window);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    QMenuBar* bar = MenuBar1::install(window);
    lay->setMenuBar(bar);
    keepStandardColours(bar);
    return lay;
}

Window5::Window5()
{
    setObjectName(QStringLiteral("Window5"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(QString());
    QVBoxLayout* lay = blackFaceWithMenuBar(this);

    OutputArea = new QPlainTextEdit(this);
    OutputArea->setObjectName(QStringLiteral("OutputArea"));
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(10);
    OutputArea->setFont(font);
    OutputArea->setFrameShape(QFrame::NoFrame);
    OutputArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    OutputArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    OutputArea->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The text can be clicked into and selected but is not reached by Tab, and Tab inside it moves
    // focus rather than typing.
    OutputArea->setFocusPolicy(Qt::ClickFocus);
    OutputArea->setTabChangesFocus(true);
    OutputArea->setReadOnly(false);
    QPalette tp = OutputArea->palette();
    tp.setColor(QPalette::Base, QColor(0x19, 0x19, 0x19));
    tp.setColor(QPalette::Text, Qt::white);
    // The selection is hidden while the window is not active.
    tp.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0x19, 0x19, 0x19));
    tp.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    OutputArea->setPalette(tp);
    lay->addWidget(OutputArea);

    Slider1 = new QSlider(Qt::Horizontal, this);
    Slider1->setObjectName(QStringLiteral("Slider1"));
    UpdateButton1 = new QPushButton(QStringLiteral("Update"), this);
    UpdateButton1->setObjectName(QStringLiteral("UpdateButton1"));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    wireTranslucency(this, Slider1, UpdateButton1, Timer1);

    setMinimumSize(360, 440);
    setMaximumSize(1920, 1200);
    resize(360, 440);
}

Window5::~Window5() { dropProcess(); }

// The click sets the slider to 95, so the window is already translucent when it first shows.
void Window5::eventOpen()
{
    setWindowTitle(App::instance()->AppTitle);
    UpdateButton1->click();
    show();
}

// proc_ is cleared first, so any pending finish lambda of this process sees proc_ != p and
// returns. The process is unparented so the window's destruction does not delete it while it runs;
// a running one is killed and deleted once finished arrives.
void Window5::dropProcess()
{
    QProcess* p = proc_.data();
    proc_.clear();
    if (!p) return;
    disconnect(p, nullptr, this, nullptr);
    // Never wait for it here: a program stuck on a dead mount must not freeze the window.
    p->setParent(nullptr);
    if (p->state() == QProcess::NotRunning) {
        p->deleteLater();
        return;
    }
    QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
    p->kill();
}

// Each call first lets go of any earlier process.
void Window5::runReport(const QString& program, const QString& movie, int timeoutMs)
{
    dropProcess();
    auto* p = new QProcess(this);
    proc_ = p;
    p->setProgram(program);
    p->setArguments({movie});
    p->setStandardInputFile(QProcess::nullDevice());
    p->setProcessChannelMode(QProcess::MergedChannels);
    // finish runs its body at most once per process. Its first call drops the process, which
    // clears proc_, so a later timeout, finished or error for the same process returns at once.
    auto finish = [this, p] {
        if (proc_ != p) return;
        // With merged channels, readAll returns stdout and stderr together as they arrived,
        // decoded as UTF-8.
        OutputArea->setPlainText(QString::fromUtf8(p->readAll()));
        dropProcess();
        emit reportDone();
    };
    connect(p, &QProcess::finished, this, finish);
    // On FailedToStart, QProcess emits no finished signal, so that case is handled here; other
    // errors are followed by finished.
    connect(p, &QProcess::errorOccurred, this, [finish](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) finish();
    });
    // A report that takes too long is stopped; what it printed so far is shown.
    auto* limit = new QTimer(p);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, this, finish);
    limit->start(timeoutMs);
    p->start();
}

// Hides the playlist and movie menus, and shows the DVD menu but disabled. Among the named items,
// only FileClose stays enabled.
void informationWindowMenus()
{
    setMenuVisible("PlaylistMenu", false);
    setMenuVisible("MovieMenu", false);
    setMenuVisible("DVDMenu", true);
    setMenuEnabled("ViewMenu", false);
    setMenuEnabled("MovieMenu", false);
    setMenuEnabled("DVDMenu", false);
    setMenuEnabled("WindowMenu", false);
    setItemEnabled("FileNew", false);
    setItemEnabled("FileQuit", false);
    setItemEnabled("HelpPrefs", false);
    setItemEnabled("FileClose", true);
}

void Window5::Event_EnableMenuItems() { informationWindowMenus(); }

bool Window5::_FileClose_Action()
{
    close();
    return false;
}
