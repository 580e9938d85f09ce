#include "mainwindow/Window1.h"

#include "core/App.h"
#include "core/Toolbars.h"
#include "core/WindowP.h"
#include "mainwindow/DropWell.h"
#include "mainwindow/preview/PreviewCanvas.h"
#include "mainwindow/preview/cSlider.h"
#include "platform/Text.h"
#include "profile/Window4.h"

#include <QMoveEvent>
#include <QNetworkAccessManager>

namespace {
template <class T>
T* named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
QPushButton* hiddenButton(QWidget* parent, const char* name, const char* text)
{
    auto* b = named(new QPushButton(QString::fromLatin1(text), parent), name);
    b->hide();
    return b;
}
QLineEdit* hiddenField(QWidget* parent, const char* name)
{
    auto* f = named(new QLineEdit(parent), name);
    f->hide();
    return f;
}
} // namespace

Window1::Window1()
{
    setObjectName(QStringLiteral("Window1"));
    resize(816, 630);
    setMinimumSize(410, 400);
    setMaximumSize(1920, 1200);

    PreviewCanvas1 = named(new PreviewCanvas(this), "PreviewCanvas1");
    PreviewCanvas1->setGeometry(205, 5, 590, 590);
    ScrollBar1 = named(new QScrollBar(Qt::Vertical, this), "ScrollBar1");
    ScrollBar1->setGeometry(801, 0, 16, 600);
    cSlider1 = named(new cSlider(this), "cSlider1");
    cSlider1->setGeometry(545, 608, 200, 27);
    Listbox1Model = new ListModel(3, this);
    Listbox1 = named(new QTableView(this), "Listbox1");
    Listbox1->setModel(Listbox1Model);
    Listbox1->setGeometry(0, 155, 200, 416);
    Canvas1 = named(new QWidget(this), "Canvas1");
    Canvas1->setGeometry(0, 5, 200, 150);
    CheckBox1 = named(new QCheckBox(Canvas1), "CheckBox1");
    CheckBox1->setGeometry(20, 23, 90, 20);
    CheckBox1->setToolTip(QStringLiteral("Enable it to take a screenshot automatically"));
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1_Action(); });
    DropCanvas0 = named(new DropWell(Canvas1), "DropCanvas0");
    DropCanvas0->setGeometry(116, 18, 64, 64);
    DropCanvas1 = named(new DropWell(Canvas1), "DropCanvas1");
    DropCanvas1->setGeometry(-82, 40, 64, 64);
    DropCanvas1->hide();

    UpdateButton1 = hiddenButton(this, "UpdateButton1", "Update1");
    UpdateButton2 = hiddenButton(this, "UpdateButton2", "Update2");
    ChangeButton1 = hiddenButton(this, "ChangeButton1", "Change");
    RemoveButton1 = hiddenButton(this, "RemoveButton1", "Remove");
    RestoreButton1 = hiddenButton(this, "RestoreButton1", "Restore");
    QCaptureButton1 = hiddenButton(this, "QCaptureButton1", "QCapture");
    PrefButton1 = hiddenButton(this, "PrefButton1", "Preferences");
    PlaylistField = hiddenField(this, "PlaylistField");
    LastlistField1 = hiddenField(this, "LastlistField1");
    WinField4 = hiddenField(this, "WinField4");
    WinField6 = hiddenField(this, "WinField6");
    LeftField1 = hiddenField(this, "LeftField1");
    TopField1 = hiddenField(this, "TopField1");
    Listbox1X = new ListModel(4, this);
    Listbox1X->setObjectName(QStringLiteral("Listbox1X"));
    Listbox1X->setHeadings({QStringLiteral("playName"), QStringLiteral("playNick"), QStringLiteral("playOrder"),
                            QStringLiteral("playColor")});
    OutputListbox = new ListModel(3, this);
    OutputListbox->setObjectName(QStringLiteral("OutputListbox"));
    OutputListbox->setHeadings({QStringLiteral("Hrs"), QStringLiteral("Min"), QStringLiteral("Sec")});
    Timer1 = named(new QTimer(this), "Timer1");
    Timer1->setSingleShot(true);
    Timer1->setInterval(2000);
    UpdateCheck = new QNetworkAccessManager(this);
    connect(UpdateButton1, &QPushButton::clicked, this, [this] { UpdateButton1_Action(); });
    connect(UpdateButton2, &QPushButton::clicked, this, [this] { UpdateButton2_Action(); });
    connect(ChangeButton1, &QPushButton::clicked, this, [this] { ChangeButton1_Action(); });
    connect(RemoveButton1, &QPushButton::clicked, this, [this] { RemoveButton1_Action(); });
    connect(RestoreButton1, &QPushButton::clicked, this, [this] { RestoreButton1_Action(); });
    connect(QCaptureButton1, &QPushButton::clicked, this, [this] { QCaptureButton1_Action(); });
    connect(PrefButton1, &QPushButton::clicked, this, [this] { PrefButton1_Action(); });
    connect(WinField4, &QLineEdit::textChanged, this, [this] { WinField4_SelChange(); });
    setupGrid();
    setupServices();
    setupImport();
}

bool Window1::_FileQuit_Action() { return false; }
bool Window1::_WindowRestore_Action() { return false; }
bool Window1::_WindowShowDVD_Action() { return false; }
bool Window1::_WindowNormal_Action() { return false; }
bool Window1::_WindowFitScreen_Action() { return false; }
bool Window1::_WindowFull_Action() { return false; }
bool Window1::_PlaylistAdd_Action() { return false; }
bool Window1::_PlaylistDelete_Action() { return false; }
bool Window1::_PlaylistEdit_Action() { return false; }
void Window1::Event_EnableMenuItems() {}
void Window1::UpdateButton1_Action() {}
void Window1::ChangeButton1_Action() {}
void Window1::RemoveButton1_Action() {}
void Window1::PrefButton1_Action() {}
void Window1::WinField4_SelChange() {}

void Window1::eventOpen()
{
    App* app = App::instance();
    setWindowTitle(app->AppTitle);
    LeftField1->setText(QString::number(Left()));
    TopField1->setText(QString::number(Top()));
    if (text::Val(app->MyText05) == 1) CheckBox1->setChecked(true);
    Window4* panel = Window4::instance();
    panel->move(Left() + Width() + 10, Top());
    if (WindowP::instance()->EditFieldC->text() == QLatin1String("1"))
        panel->show();
    else
        panel->hide();
    show();
}

void Window1::CheckBox1_Action()
{
    DropWell* on = CheckBox1->isChecked() ? DropCanvas1 : DropCanvas0;
    DropWell* off = CheckBox1->isChecked() ? DropCanvas0 : DropCanvas1;
    on->move(116, 18);
    on->show();
    off->move(-116, 18);
    off->hide();
}

void Window1::Event_Moved()
{
    LeftField1->setText(QString::number(Left()));
    TopField1->setText(QString::number(Top()));
    if (Window4* panel = Window4::existing()) panel->move(Left() + Width() + 10, Top());
}

void Window1::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    Event_Moved();
}
