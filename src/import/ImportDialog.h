#pragma once
// The part the two import dialogs share: the title field, the two buttons, the hidden fields the
// drop handler fills, the keys, the contextual Edit menu and the menu state.
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

class ImportDialog : public QWidget {
    Q_OBJECT
public:
    explicit ImportDialog(const char* name);

    // Title and place (the open handler of both dialogs).
    void eventOpen();

    QLabel* StaticText1 = nullptr;
    QLineEdit* fTitle = nullptr;
    QPushButton* CancelButton1 = nullptr;
    QPushButton* ImportButton1 = nullptr;

    // Hidden fields, filled by the drop handler.
    QLineEdit* fAddress = nullptr;
    QLineEdit* fFormat = nullptr;
    QLineEdit* DurH = nullptr;
    QLineEdit* DurM = nullptr;
    QLineEdit* DurS = nullptr;
    QLineEdit* MovieField1 = nullptr;   // width
    QLineEdit* MovieField2 = nullptr;   // height
    QLineEdit* MovieField3 = nullptr;   // aspect ratio
    QLineEdit* MovieField4 = nullptr;   // frame rate
    QLineEdit* MovieField5 = nullptr;   // video bit rate
    QLineEdit* MovieField6 = nullptr;   // size in bytes
    QLineEdit* PlaylistField = nullptr;
    QLineEdit* LastField = nullptr;

    Q_INVOKABLE void Event_EnableMenuItems();
    bool Event_KeyDown(int key);

protected:
    QLineEdit* hiddenField(const char* name);
    // The checks "Catalog it" makes before it stores anything; false stops it.
    bool movieChecksPass();
    // Inserts the movie's row from the dialog's fields under this playlist and screenshot name, stamped
    // with `now`; dOrder is stored empty when `withOrder`, else left unset. A failure shows the
    // database error and gives false.
    bool insertMovieRow(const QString& playName, const QString& shotName, const QDateTime& now, bool withOrder);
    void keyPressEvent(QKeyEvent* e) override;
};
