/*
 * Builds the fixed-size, application-modal About window and fills its texts when it opens. The
 * constructor lays out the labels inside a group box and turns the address label into a link
 * through this window's event filter: presses open the address, and entering or leaving switches
 * the cursor. eventOpen takes the title and version from the App, places the window above the main
 * window and shows it. CloseAbout_Action brings the main window forward before closing, and
 * Event_EnableMenuItems hides or disables the shared menus and items, then enables FileClose.
 */
#include "mainwindow/AboutWindow.h"

#include "core/App.h"
#include "core/MenuBar1.h"
#include "mainwindow/Window1.h"
#include "platform/Resources.h"
#include "platform/Reveal.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>

namespace {
QFont systemFont(int points, bool bold = false)
{
    QFont f;
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

// Controls inside the group box are placed in window coordinates; the box starts at 32, 36.
void placeInBox(QWidget* w, int left, int top, int width, int height)
{
    // Example: a label meant for window position 85, 80 is placed at 53, 44 inside the box, whose
    // own origin is 32, 36.
    w->setGeometry(left - 32, top - 36, width, height);
}
} // namespace

AboutWindow::AboutWindow()
{
    setObjectName(QStringLiteral("AboutWindow"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(456, 500);
    MenuBar1::install(this);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(32, 36, 390, 380);
    GroupBox1->setFont(systemFont(12));

    Canvas1 = new QLabel(GroupBox1);
    Canvas1->setObjectName(QStringLiteral("Canvas1"));
    placeInBox(Canvas1, 85, 80, 128, 128);
    // maskedPicture gives the plain icon when the mask is missing or of another size, and an empty
    // pixmap when the icon itself is missing.
    Canvas1->setPixmap(maskedPicture(QStringLiteral("Icon_128.tif"), QStringLiteral("Icon_128_mask.jpg")));

    StaticText0 = new QLabel(GroupBox1);
    StaticText0->setObjectName(QStringLiteral("StaticText0"));
    placeInBox(StaticText0, 245, 80, 145, 60);
    StaticText0->setFont(systemFont(12));
    StaticText0->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    StaticText0->setWordWrap(true);

    StaticText1 = new QLabel(GroupBox1);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    placeInBox(StaticText1, 55, 250, 346, 20);
    StaticText1->setFont(systemFont(12));

    StaticText2 = new QLabel(QStringLiteral("Quonbury"), GroupBox1);
    StaticText2->setObjectName(QStringLiteral("StaticText2"));
    placeInBox(StaticText2, 55, 295, 120, 20);
    StaticText2->setFont(systemFont(12, true));

    StaticText3 = new QLabel(QString::fromLatin1(maker::kWebSite), GroupBox1);
    StaticText3->setObjectName(QStringLiteral("StaticText3"));
    placeInBox(StaticText3, 55, 315, 308, 20);
    StaticText3->setFont(systemFont(12));
    StaticText3->setToolTip(QStringLiteral("Click to go to the website"));
    StaticText3->setTextFormat(Qt::PlainText);
    // This window's eventFilter receives the label's events and turns presses into opening the
    // address.
    StaticText3->installEventFilter(this);
    // Gives the address its underlined blue link look; the loop below leaves this label alone
    // because it is not in its list.
    StaticText3_Open();

    // These labels get black text whatever the palette, and a plain text format, so their texts
    // are shown exactly as set and never read as rich text.
    for (QLabel* l : {StaticText0, StaticText1, StaticText2}) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, Qt::black);
        l->setPalette(p);
        l->setTextFormat(Qt::PlainText);
    }

    CloseAbout = new QPushButton(QStringLiteral("Close"), this);
    CloseAbout->setObjectName(QStringLiteral("CloseAbout"));
    CloseAbout->setGeometry(187, 445, 80, 20);
    CloseAbout->setAutoDefault(false);
    CloseAbout->setDefault(false);
    CloseAbout->setFocusPolicy(Qt::NoFocus);   // no key presses it: only a click closes the window
    connect(CloseAbout, &QPushButton::clicked, this, [this] { CloseAbout_Action(); });
}

void AboutWindow::eventOpen()
{
    App* app = App::instance();
    setWindowTitle(QStringLiteral("About ") + app->AppTitle);
    // The title set just above is reused, so this label reads "About " and the application title,
    // then a blank line, then the version.
    StaticText0->setText(windowTitle() + QStringLiteral("\n\nVersion ") + App::versionText());
    StaticText1->setText(app->AppTitle + QStringLiteral(" is programmed and distributed by"));
    // Without an open main window, the window keeps the position it already has.
    if (Window1* main = Window1::existing()) {
        // The window goes 56 pixels above the main window's top and is centred on it: a main
        // window 816 wide at left 100 gives 100 + (816 - 456) / 2 = 280.
        const int top = main->Top() - 56;
        const int left = main->Left() + int(double(main->Width() - width()) / 2.0);
        move(left, top);
    }
    show();
}

QPixmap AboutWindow::maskedPicture(const QString& picture, const QString& mask)
{
    QImage pic = res::picture(picture);
    if (pic.isNull()) return QPixmap();
    const QImage m = res::picture(mask);
    // A null or wrongly sized mask is ignored rather than failing the picture.
    if (m.isNull() || m.size() != pic.size()) return QPixmap::fromImage(pic);
    // Converted to 32-bit ARGB, so each scan line can be read and written in place as QRgb values.
    QImage out = pic.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // alpha = (255 - mask grey) * picture alpha / 255. A white mask pixel (grey 255) gives
            // 0, fully transparent; a black one keeps the picture's own alpha; grey 128 over an
            // opaque pixel gives 127 * 255 / 255 = 127.
            const int alpha = (255 - qGray(m.pixel(x, y))) * qAlpha(line[x]) / 255;
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), alpha);
        }
    }
    return QPixmap::fromImage(out);
}

void AboutWindow::StaticText3_Open()
{
    QFont f = StaticText3->font();
    f.setUnderline(true);
    StaticText3->setFont(f);
    QPalette p = StaticText3->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 255));
    StaticText3->setPalette(p);
}

void AboutWindow::StaticText3_MouseEnter() { StaticText3->setCursor(Qt::PointingHandCursor); }

void AboutWindow::StaticText3_MouseExit() { StaticText3->setCursor(Qt::ArrowCursor); }

bool AboutWindow::StaticText3_MouseDown(int, int)
{
    // The address opened is the label's own text, so changing what the label shows also changes
    // where a click goes.
    reveal::openWebAddress(StaticText3->text());
    // Returning true makes eventFilter consume the press, so QLabel's own press handling never
    // sees it.
    return true;
}

void AboutWindow::CloseAbout_Action()
{
    // The main window is shown, raised and activated first, so it is in front and focused once
    // this modal window is gone.
    if (Window1* main = Window1::existing()) {
        main->show();
        main->raise();
        main->activateWindow();
    }
    close();
}

void AboutWindow::Event_EnableMenuItems()
{
    // Menus that do not belong to this window are hidden as whole menus; the named items below are
    // then disabled one by one.
    for (const char* name : {"PlaylistMenu", "MovieMenu", "DVDMenu"})
        if (QMenu* m = MenuBar1::menu(QString::fromLatin1(name))) m->menuAction()->setVisible(false);
    for (const char* name : {"HelpAbout", "HelpCheckUpdate", "HelpDownload", "HelpGuide", "HelpSupport", "HelpPrefs",
                             "HelpWeb", "HelpHistory", "HelpMail", "FileNew", "FileQuit"})
        if (QAction* a = MenuBar1::item(QString::fromLatin1(name))) a->setEnabled(false);
    // Each of these names may be a menu or a single item of the bar: a menu with that name has its
    // entry disabled, otherwise the item of that name is disabled.
    for (const char* name : {"ViewMenu", "WindowMenu"}) {
        if (QMenu* m = MenuBar1::menu(QString::fromLatin1(name)))
            m->menuAction()->setEnabled(false);
        else if (QAction* a = MenuBar1::item(QString::fromLatin1(name)))
            a->setEnabled(false);
    }
    // FileClose is set enabled explicitly, whatever state an earlier window left it in.
    if (QAction* a = MenuBar1::item(QStringLiteral("FileClose"))) a->setEnabled(true);
}

bool AboutWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == StaticText3) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            // The press position is passed on as whole pixels; the true that StaticText3_MouseDown
            // returns consumes the press.
            return StaticText3_MouseDown(int(me->position().x()), int(me->position().y()));
        }
        case QEvent::MouseButtonDblClick:
            // A double click's second press opens the address once more, as every press does.
            return StaticText3_MouseDown(0, 0);
        case QEvent::Enter: StaticText3_MouseEnter(); break;
        case QEvent::Leave: StaticText3_MouseExit(); break;
        default: break;
        }
    }
    // Every other event of the label, and every event of other objects, goes to the base filter,
    // which leaves it to the watched object.
    return QWidget::eventFilter(watched, event);
}
