#include "profile/Window4.h"

#include "mainwindow/Window1.h"

#include <QCloseEvent>

Window4::Window4()
{
    setObjectName(QStringLiteral("Window4"));
    setWindowFlag(Qt::Window, true);
    resize(680, 450);
    Listbox1Model = new ListModel(8, this);
    Listbox1Model->setHeadings({QStringLiteral("Titles"), QStringLiteral("Format"), QStringLiteral("Durations"),
                                QStringLiteral("Dimensions"), QStringLiteral("Aspect ratio"),
                                QStringLiteral("Frame rate"), QStringLiteral("Bitrate"), QStringLiteral("Size")});
    Listbox1 = new QTableView(this);
    Listbox1->setObjectName(QStringLiteral("Listbox1"));
    Listbox1->setModel(Listbox1Model);
    Listbox1->setGeometry(0, 0, 680, 200);
    Listbox1X = new ListModel(29, this);
    Listbox1X->setObjectName(QStringLiteral("Listbox1X"));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(250);
}

void Window4::eventOpen()
{
    show();
    Window1* main = Window1::instance();
    main->UpdateButton1->click();
    main->UpdateButton2->click();
    Listbox1->setFocus();
    main->WinField4->setText(QStringLiteral("1"));
}

void Window4::closeEvent(QCloseEvent* e)
{
    if (Window1* main = Window1::existing()) main->WinField4->setText(QStringLiteral("0"));
    QWidget::closeEvent(e);
}
