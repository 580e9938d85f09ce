#pragma once
// The movie-list panel docked beside the main window: the movie list, the profile pages of the
// selected movie, the two search pages and the tools page, its toolbar, menus and timers.
#include "platform/ListModel.h"
#include "platform/Windows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

class DropWell;
class PictureCanvas;
class Toolbar4;
class QMenuBar;
class QToolButton;

class Window4 : public QWidget, public SingleWindow<Window4> {
    Q_OBJECT
public:
    Window4();
    void eventOpen();

    int Left() const { return x(); }
    int Top() const { return y(); }
    int Width() const { return width(); }

    // The movie list's selected row, -1 when none. Setting it runs Listbox1_Change as a click does.
    int ListIndex() const;
    void setListIndex(int row);
    int ListCount() const { return Listbox1Model->ListCount(); }

    // The panel's inside: every control below is placed in its coordinates (680 x 450).
    QWidget* Content = nullptr;
    QMenuBar* menuBar = nullptr;

    // Panel body.
    QTableView* Listbox1 = nullptr;        // one row per movie, eight columns
    ListModel* Listbox1Model = nullptr;
    QTabWidget* TabPanel1 = nullptr;

    // Page 0, "Video info".
    QLabel *StaticTextA1 = nullptr, *StaticTextA2 = nullptr, *StaticTextA3 = nullptr, *StaticTextA4 = nullptr,
           *StaticTextA5 = nullptr, *StaticTextA6 = nullptr, *StaticTextA7 = nullptr, *StaticTextA8 = nullptr;
    QLineEdit *TextFieldA1 = nullptr, *TextFieldA2 = nullptr, *TextFieldA3 = nullptr, *TextFieldA4 = nullptr,
              *TextFieldA5 = nullptr, *TextFieldA6 = nullptr, *TextFieldA7 = nullptr, *TextFieldA8 = nullptr;
    // The shown movie's row key (theDate, theTime) and screenshot key (dShotname, dPlayName); hidden.
    QLineEdit *StampField1 = nullptr, *StampField2 = nullptr, *StampField3 = nullptr, *StampField4 = nullptr;

    // Page 1, "Movie info".
    QLabel *StaticTextB1 = nullptr, *StaticTextB2 = nullptr, *StaticTextB3 = nullptr, *StaticTextB4 = nullptr,
           *StaticTextB6 = nullptr;
    QLineEdit *TextFieldB1 = nullptr, *TextFieldB2 = nullptr, *TextFieldB3 = nullptr;
    QTextEdit* TextFieldB4 = nullptr;
    QTableView* ListboxR = nullptr;        // the rating badge
    ListModel* ListboxRModel = nullptr;

    // Page 2, "Notes".
    QLabel *StaticTextC1 = nullptr, *StaticTextC2 = nullptr;
    QPlainTextEdit* TextFieldC1 = nullptr;
    QLineEdit* TextFieldC2 = nullptr;
    PictureCanvas* CanvasCopy1 = nullptr;

    // Page 3, "File".
    QLabel* StaticText1 = nullptr;
    QPushButton* ShowButton1 = nullptr;
    PictureCanvas* CanvasX1 = nullptr;     // the file-found mark

    // Page 4, "Screenshot".
    PictureCanvas* CanvasSc1X = nullptr;
    PictureCanvas* CanvasSc1 = nullptr;    // the current screenshot's thumbnail
    PictureCanvas* CanvasAR = nullptr;
    PictureCanvas* CanvasSc2X = nullptr;
    DropWell* CanvasSc2 = nullptr;         // drop target for a new screenshot
    PictureCanvas* CanvasDel = nullptr;
    QPushButton* ShowButton2 = nullptr;
    PictureCanvas* CanvasX2 = nullptr;     // the screenshot-found mark
    QPushButton* ChangeButton1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* ExportText1 = nullptr;
    QLineEdit* ExportField1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* ExportButton1 = nullptr;
    QLineEdit* SCAddressField1 = nullptr;  // hidden: the shown movie's screenshot path

    // Page 5, "Search 1".
    QLineEdit* SearchField2 = nullptr;
    QPushButton* SearchButton2 = nullptr;
    QComboBox* PopupMenu2 = nullptr;
    QTableView* ListboxS1 = nullptr;
    ListModel* ListboxS1Model = nullptr;

    // Page 6, "Search 2".
    QLineEdit* SearchField1 = nullptr;
    QPushButton* SearchButton1 = nullptr;
    QComboBox* PopupMenu1 = nullptr;
    QTableView* ListboxS = nullptr;
    ListModel* ListboxSModel = nullptr;

    // Page 7, "Tools".
    QPushButton *ToolButton1 = nullptr, *ToolButton2 = nullptr, *ToolButton3 = nullptr, *ToolButton4 = nullptr,
                *ToolButton5 = nullptr, *ToolButton6 = nullptr, *ToolButton7 = nullptr, *ToolButton8 = nullptr,
                *ToolButton9 = nullptr, *ToolButton10 = nullptr, *ToolButton11 = nullptr, *ToolButton12 = nullptr;

    // Hidden controls outside the pages.
    ListModel* Listbox1X = nullptr;        // the whole DVDs row of each movie, plus its ID, never shown
    ListModel* ListboxS1X = nullptr;       // raw rows of the "Search 1" query
    QPushButton* ChangeButton0 = nullptr;  // the profile fill
    QPushButton* EditButton1 = nullptr;
    QPushButton* DeleteButton1 = nullptr;
    QPushButton* InfoButton1 = nullptr;
    QPushButton* PushButton1 = nullptr;    // hidden, disabled "Play"; nothing pushes it
    ::Toolbar4* Toolbar4 = nullptr;
    QTimer* Timer1 = nullptr;              // 500 ms: file-found mark and data-size help tag
    QTimer* Timer2 = nullptr;              // 250 ms: clears the profile while nothing is selected

    // Properties.
    QString s1;                            // the shown movie's screenshot file; empty when none can be named
    QString s2;                            // the picture dropped on CanvasSc2
    QString mi1, mi2, mi3, mi4, mi5;       // the media players of the "Play" drop-down
    QString MediaPlayer1, MediaPlayer2, MediaPlayer3, MediaPlayer4, MediaPlayer5;
    QToolButton* PlayButton = nullptr;     // the toolbar's "Play" drop-down (an unnamed item)

    // ---- Window events and menus (Window4.cpp) ----
    void Event_Resized();
    void Event_Close();
    Q_INVOKABLE void Event_EnableMenuItems();
    Q_INVOKABLE bool _FileClose_Action();
    Q_INVOKABLE bool _DVDEdit_Action();
    Q_INVOKABLE bool _DVDDelete_Action();
    Q_INVOKABLE bool _DVDInfo_Action();
    Q_INVOKABLE bool _DVDSearch_Action();
    // Shows the file selected in its folder in the file manager; silent on failure.
    void ShowMyFolder(const QString& file);

    // ---- Toolbar (Window4.cpp) ----
    void Toolbar4_Open();
    void Toolbar4_Action(const QString& itemName);
    // The display name of a media player file: a desktop entry's Name, else the file's name.
    static QString playerDisplayName(const QString& path);

    // ---- Movie list and profile (Window4_profile.cpp) ----
    void Listbox1_Open();
    bool Listbox1_CellBackgroundPaint(QPainter* g, const QSize& cell, int row, int column);
    void Listbox1_Change();
    void ListboxR_Open();
    bool ListboxR_CellBackgroundPaint(QPainter* g, const QSize& cell, int row, int column);
    bool ListboxR_CellTextPaint(QPainter* g, const QSize& cell, int row, int column);
    void ClearProfile();
    void ChangeButton0_Action();
    void Timer1_Action();
    void Timer2_Action();
    // A contextual click on an enabled profile field pops up the Edit menu; the click goes on.
    bool ProfileField_MouseDown(QWidget* field, const QPoint& globalPos);

    // The 76 x 76 thumbnail of a screenshot file: scaled to fit from the top-left corner, white
    // transparent; a null image when the file does not decode.
    static QImage thumbnail(const QString& path);
    // The size the picture is drawn at inside the thumbnail.
    static QSize thumbnailDrawSize(const QSize& picture);
    // The data-size help tag for a size in bytes ("700.0 MB"), or "" when the text is no size.
    static QString sizeHelpTag(const QString& bytes);

    // ---- Commands (Window4_commands.cpp) ----
    // The selected movie's Listbox1X row (29 cells), or an empty list when none is selected.
    QStringList selectedRow() const;
    // Reveal, web link, screenshot page, descriptive search and playing.
    void CanvasSc2_Open();
    void CanvasSc2X_Open();
    void ShowButton1_Action();
    void ShowButton2_Action();
    void CanvasCopy1_MouseDown();
    void CanvasCopy1_MouseUp();
    void CanvasCopy1_MouseExit();
    void CanvasSc2_DropObject(const QString& path);
    void CanvasDel_MouseDown();
    void CanvasDel_MouseUp();
    void CanvasDel_MouseExit();
    void ChangeButton1_Action();
    void ExportButton1_Action();
    void CheckBox1_Action();
    void SearchButton1_Action();
    void ListboxS_Change();
    void Toolbar4_DropDownMenuAction(const QString& itemName, const QString& text);
    // Edit, delete, media information and technical search.
    void EditButton1_Action();
    void DeleteButton1_Action();
    void InfoButton1_Action();
    void SearchButton2_Action();
    void ListboxS1_Change();
    // The tools page (the tool launcher).
    void ToolButton_Action(int number);

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildLayout();
    void connectHandlers();
    void setFileMark(bool found);
    void resetDropArea();
};
