#pragma once
// The movie-list panel docked beside the main window.
#include "platform/ListModel.h"
#include "platform/Windows.h"

#include <QTableView>
#include <QTimer>
#include <QWidget>

class Window4 : public QWidget, public SingleWindow<Window4> {
    Q_OBJECT
public:
    Window4();
    void eventOpen();

    QTableView* Listbox1 = nullptr;        // one row per movie, eight columns
    ListModel* Listbox1Model = nullptr;
    ListModel* Listbox1X = nullptr;        // the whole DVDs row of each movie, plus its ID, never shown
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;
};
