#pragma once
// The edit dialog: the stored facts of one movie, written back to its row of DVDs by Done.
#include "platform/UpDownArrows.h"
#include "platform/Windows.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

class QToolButton;

class Window4a : public QWidget, public SingleWindow<Window4a> {
    Q_OBJECT
public:
    Window4a();
    void eventOpen();

    // The genre and rating pop-ups' items, the index a stored text selects (0 when none does)
    // and the text Done stores for a rating item ("" for item 0).
    static const QStringList& genreItems();
    static const QStringList& ratingItems();
    static int genreIndex(const QString& stored);
    static int ratingIndex(const QString& stored);
    static QString ratingText(int index);
    // One step of a duration arrow: the number the text starts with, plus step, kept within [0, bound].
    static QString stepDuration(const QString& text, int step, int upperBound);
    // Where the location chooser starts: the folder of an existing file, else the Desktop.
    static QString chooserStartFolder(const QString& location);

    QWidget* form = nullptr;   // the 600 x 500 content under the menu bar

    QLabel* StaticTextA1 = nullptr;
    QLineEdit* TextFieldA1 = nullptr;
    QLabel* StaticTextA4 = nullptr;
    QLineEdit* TextFieldA4 = nullptr;
    QLabel* StaticTextA7 = nullptr;
    QLineEdit* TextFieldA7 = nullptr;
    QLabel* StaticTextA5 = nullptr;
    QLineEdit* TextFieldA5 = nullptr;
    QLabel* StaticTextA2 = nullptr;
    QLineEdit* TextFieldA21 = nullptr;
    UpDownArrows* UpDownArrows1 = nullptr;
    QLineEdit* TextFieldA22 = nullptr;
    UpDownArrows* UpDownArrows2 = nullptr;
    QLineEdit* TextFieldA23 = nullptr;
    UpDownArrows* UpDownArrows3 = nullptr;
    QLabel* StaticTextA6 = nullptr;
    QLineEdit* TextFieldA6 = nullptr;
    QLabel* StaticTextA3 = nullptr;
    QLineEdit* TextFieldA31 = nullptr;
    QLabel* StaticTextA32 = nullptr;
    QLineEdit* TextFieldA32 = nullptr;
    QLabel* StaticTextB1 = nullptr;
    QLineEdit* TextFieldB1 = nullptr;
    QLabel* StaticTextB4 = nullptr;
    QPlainTextEdit* TextFieldB4 = nullptr;
    QLabel* StaticTextB2 = nullptr;
    QComboBox* PopupMenu1 = nullptr;
    QLabel* StaticTextB3 = nullptr;
    QLineEdit* TextFieldB3 = nullptr;
    QLabel* StaticTextB6 = nullptr;
    QComboBox* PopupMenu2 = nullptr;
    QLabel* StaticTextC1 = nullptr;
    QPlainTextEdit* TextFieldC1 = nullptr;
    QLabel* StaticTextC2 = nullptr;
    QLineEdit* TextFieldC2 = nullptr;
    QLabel* StaticTextD1 = nullptr;
    QLineEdit* LocationField1 = nullptr;
    QPushButton* SetButton1 = nullptr;
    QPushButton* CancelButton1 = nullptr;
    QPushButton* DoneButton1 = nullptr;
    QLineEdit* WinLastField1 = nullptr;   // hidden: the main window's playlist row
    QLineEdit* WinLastField2 = nullptr;   // hidden: the panel's movie row
    QLineEdit* MyDateField1 = nullptr;    // hidden: theDate of the edited row
    QLineEdit* MyTimeField1 = nullptr;    // hidden: theTime of the edited row
    QLineEdit* MyIDField1 = nullptr;      // hidden: ID of the edited row, the key Done uses
    QLineEdit* MyAddressField1 = nullptr; // hidden: the edited row's file path as the list showed it
    QLineEdit* MyShotField1 = nullptr;    // hidden: the edited row's screenshot name

    void DoneButton1_Action();
    void CancelButton1_Action();
    void SetButton1_Action();
    void UpDownArrows1_Down();
    void UpDownArrows1_Up();
    void UpDownArrows2_Up();
    void UpDownArrows2_Down();
    void UpDownArrows3_Up();
    void UpDownArrows3_Down();
    Q_INVOKABLE void Event_EnableMenuItems();
    bool Event_KeyDown(const QString& key);

protected:
    void keyPressEvent(QKeyEvent* e) override;
};
