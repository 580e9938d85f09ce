#pragma once
// The playlist dialog: gives one playlist a new shown name and one of nine colour icons.
#include "platform/Windows.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVector>
#include <QWidget>

class QMenuBar;

class Window1a : public QWidget, public SingleWindow<Window1a> {
    Q_OBJECT
public:
    Window1a();
    void eventOpen();

    QLabel* StaticText1 = nullptr;
    QLineEdit* TextField1 = nullptr;     // the new shown name
    QLineEdit* TextField2 = nullptr;     // hidden: the key of the playlist to change
    QLineEdit* LastField = nullptr;      // hidden: the main list's row to select again afterwards
    QString ShownName;                   // the playlist's name as the list showed it when the dialog opened
    QGroupBox* GroupBox1 = nullptr;
    QVector<QRadioButton*> RadioButton1; // index = colour code
    QVector<QLabel*> Canvas;             // Canvas0 .. Canvas8 by their names
    QPushButton* CancelButton1 = nullptr;
    QPushButton* CreateButton1 = nullptr;

    QMenuBar* menuBar = nullptr;
    QWidget* Content = nullptr;          // the controls stand in its coordinates

    void CancelButton1_Action();
    void CreateButton1_Action();
    Q_INVOKABLE void Event_EnableMenuItems();

protected:
    void keyPressEvent(QKeyEvent* e) override;
};
