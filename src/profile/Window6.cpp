/*
 * Builds the floating information panel: eight caption and value label pairs placed at fixed
 * positions inside a dark 360 x 440 text area, under the shared menu bar, with the same
 * translucency wiring as Window5. Window1's WinField6 records whether the panel is open. eventOpen
 * sets it to "1" and closeEvent sets it to "0", and the static InfoIcon and CloseFromTool read it
 * to choose between opening and closing. InfoIcon fills the value labels by position from a list
 * of facts.
 */
#include "profile/Window6.h"

#include "core/App.h"
#include "core/MenuBar1.h"
#include "mainwindow/Window1.h"
#include "profile/Window4.h"
#include "profile/Window5.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

namespace {

const QColor kGreen(0x00, 0xFF, 0x00);

// The label is placed by absolute geometry with no layout. Plain text format shows file paths and
// facts literally, even when they contain markup characters.
QLabel* greenLabel(QWidget* parent, const QString& name, const QString& caption, int left, int top, int w, int h)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(name);
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // 12 points as the layout means them (one point a pixel), so the captions fit their 80 pixels.
    f.setPixelSize(12);
    f.setBold(false);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, kGreen);
    l->setPalette(p);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setGeometry(left, top, w, h);
    l->setTextFormat(Qt::PlainText);
    return l;
}
} // namespace

Window6::Window6()
{
    setObjectName(QStringLiteral("Window6"));
    // Floating above the program's other windows; no close box, no minimise or zoom button.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QString());
    QVBoxLayout* lay = blackFaceWithMenuBar(this);
    // The window takes the layout's size hint, so the fixed text area plus the bar fix the
    // window's size.
    lay->setSizeConstraint(QLayout::SetFixedSize);

    OutputArea = new QPlainTextEdit(this);
    OutputArea->setObjectName(QStringLiteral("OutputArea"));
    OutputArea->setFixedSize(360, 440);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(10);
    OutputArea->setFont(font);
    OutputArea->setFrameShape(QFrame::NoFrame);
    OutputArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    OutputArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    OutputArea->setFocusPolicy(Qt::NoFocus);
    QPalette tp = OutputArea->palette();
    tp.setColor(QPalette::Base, QColor(0x19, 0x19, 0x19));
    tp.setColor(QPalette::Text, kGreen);
    OutputArea->setPalette(tp);
    lay->addWidget(OutputArea);

    // The first row's value is 68 high and word-wrapped to hold a long path. The second row starts
    // at 100, which is 20 + 68 + 12, and the rows after it follow 25 apart.
    const char* captions[] = {"File:", "Format:", "Durations:", "Dimensions:", "Aspect ratio:",
                              "Frame rate:", "Bitrate:", "Data size:"};
    const int tops[] = {20, 100, 125, 150, 175, 200, 225, 250};
    QLabel** caps[] = {&StaticText0, &StaticText1, &StaticText2, &StaticText3,
                       &StaticText4, &StaticText5, &StaticText6, &StaticText7};
    QLabel** vals[] = {&MovieText0, &MovieText1, &MovieText2, &MovieText3,
                       &MovieText4, &MovieText5, &MovieText6, &MovieText7};
    for (int i = 0; i < 8; ++i) {
        *caps[i] = greenLabel(OutputArea, QStringLiteral("StaticText%1").arg(i), QString::fromLatin1(captions[i]), 20,
                              tops[i], 80, 20);
        *vals[i] = greenLabel(OutputArea, QStringLiteral("MovieText%1").arg(i), QString(), 110, tops[i], 210,
                              i == 0 ? 68 : 20);
    }
    MovieText0->setWordWrap(true);

    Slider1 = new QSlider(Qt::Horizontal, this);
    Slider1->setObjectName(QStringLiteral("Slider1"));
    UpdateButton1 = new QPushButton(QStringLiteral("Update"), this);
    UpdateButton1->setObjectName(QStringLiteral("UpdateButton1"));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    wireTranslucency(this, Slider1, UpdateButton1, Timer1);
}

// An index outside 0..7 gives nullptr. InfoIcon only asks for 0..7.
QLabel* Window6::valueLabel(int i) const
{
    QLabel* const vals[] = {MovieText0, MovieText1, MovieText2, MovieText3,
                            MovieText4, MovieText5, MovieText6, MovieText7};
    return i >= 0 && i < 8 ? vals[i] : nullptr;
}

void Window6::eventOpen()
{
    setWindowTitle(App::instance()->AppTitle);
    // Beside the movie-list panel, level with its top; it does not follow the panel afterwards.
    if (Window4* panel = Window4::existing()) move(panel->x() + panel->width() + 6, panel->y());
    UpdateButton1->click();
    // Marks the panel open, so the next information-icon click closes it.
    if (Window1* main = Window1::existing()) main->WinField6->setText(QStringLiteral("1"));
    show();
}

void Window6::InfoIcon(const QStringList& facts)
{
    const QString flag = Window1::instance()->WinField6->text();
    if (flag == QLatin1String("0") || flag.isEmpty()) {
        Window6* w = Window6::instance();
        // With fewer than eight facts, the remaining labels are blanked; facts beyond the eighth
        // are ignored.
        for (int i = 0; i < 8; ++i) w->valueLabel(i)->setText(i < facts.size() ? facts.at(i) : QString());
        w->show();
    } else if (Window6* w = Window6::existing()) {
        w->close();
    } else {
        // The flag says open but no panel is left (closed with the main window gone): make it right.
        Window1::instance()->WinField6->setText(QStringLiteral("0"));
    }
}

void Window6::CloseFromTool()
{
    // Without a main window there is no flag to read, and nothing is closed.
    Window1* main = Window1::existing();
    if (main && main->WinField6->text() == QLatin1String("1"))
        if (Window6* w = Window6::existing()) w->close();
}

void Window6::Event_EnableMenuItems() { informationWindowMenus(); }

bool Window6::_FileClose_Action()
{
    close();
    return false;
}

void Window6::closeEvent(QCloseEvent* e)
{
    // Resetting the flag here covers every way of closing, including File Close and the tool
    // windows, so the next icon click opens the panel again.
    if (Window1* main = Window1::existing()) main->WinField6->setText(QStringLiteral("0"));
    QWidget::closeEvent(e);
}
