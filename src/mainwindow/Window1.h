#pragma once
// The main window: the application's default window and the hub of the catalogue.
// Its hidden buttons, fields and lists are the service interface the other windows use.
#include "platform/ListModel.h"
#include "platform/Windows.h"

#include <QCheckBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QWidget>
#include <functional>

class DropWell;
class PreviewCanvas;
class PreviewableObject;
class cSlider;
class Toolbar1;
class QNetworkAccessManager;
class QMenu;
class QMenuBar;
class QDateTime;

class Window1 : public QWidget, public SingleWindow<Window1> {
    Q_OBJECT
public:
    Window1();
    void eventOpen();

    int Left() const { return x(); }
    int Top() const { return y(); }
    int Width() const { return width(); }
    int Height() const { return height(); }
    void setLeft(int left) { move(left, y()); }
    void setTop(int top) { move(x(), top); }

    // Visible controls.
    PreviewCanvas* PreviewCanvas1 = nullptr;
    QScrollBar* ScrollBar1 = nullptr;
    cSlider* cSlider1 = nullptr;
    QTableView* Listbox1 = nullptr;        // the playlist list (row 0 is its header row)
    ListModel* Listbox1Model = nullptr;    // its cells: playNick, playName, movie count, playColor
    QWidget* Canvas1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QLabel* StaticText01 = nullptr;
    DropWell* DropCanvas0 = nullptr;
    DropWell* DropCanvas1 = nullptr;
    Toolbar1* toolbar = nullptr;
    QLabel* SizeACanvas = nullptr;
    QLabel* SizeBCanvas = nullptr;
    QLabel* ZKWTText = nullptr;
    QWidget* CanvasControl = nullptr;
    QLabel* CanvasADC1 = nullptr;
    QLabel* CanvasADC2 = nullptr;
    QLabel* CanvasADC3 = nullptr;

    // Hidden service controls: pushing a button runs its handler at once.
    QPushButton* UpdateButton1 = nullptr;
    QPushButton* UpdateButton2 = nullptr;
    QPushButton* ChangeButton1 = nullptr;
    QPushButton* RemoveButton1 = nullptr;
    QPushButton* RestoreButton1 = nullptr;
    QPushButton* QCaptureButton1 = nullptr;
    QPushButton* PrefButton1 = nullptr;
    QLineEdit* PlaylistField = nullptr;
    QLineEdit* LastlistField1 = nullptr;
    QLineEdit* WinField4 = nullptr;        // setting its text runs WinField4_SelChange
    QLineEdit* WinField6 = nullptr;
    QLineEdit* LeftField1 = nullptr;
    QLineEdit* TopField1 = nullptr;
    ListModel* Listbox1X = nullptr;        // playName, playNick, playOrder, playColor
    ListModel* OutputListbox = nullptr;    // Hrs, Min, Sec
    QTimer* Timer1 = nullptr;
    QNetworkAccessManager* UpdateCheck = nullptr;

    // Properties.
    QString fMovie;            // the movie file of the last drop
    QString mi;                // the tool a drop runs
    QString nFile;             // the screenshot the last Auto-shot drop wrote
    bool Showlist = true;
    QString DelPlaylistNick;

    // ---- Window, playlists and quitting (Window1.cpp) ----
    Q_INVOKABLE bool _FileQuit_Action();
    Q_INVOKABLE bool _WindowRestore_Action();
    Q_INVOKABLE bool _WindowShowDVD_Action();
    Q_INVOKABLE bool _WindowNormal_Action();
    Q_INVOKABLE bool _WindowFitScreen_Action();
    Q_INVOKABLE bool _WindowFull_Action();
    Q_INVOKABLE bool _PlaylistAdd_Action();
    Q_INVOKABLE bool _PlaylistDelete_Action();
    Q_INVOKABLE bool _PlaylistEdit_Action();
    Q_INVOKABLE void Event_EnableMenuItems();
    void UpdateButton1_Action();
    void ChangeButton1_Action();
    void RemoveButton1_Action();
    void PrefButton1_Action();
    void WinField4_SelChange();
    void CheckBox1_Action();
    void Event_Moved();
    // Layout: the menu bar and the toolbar sit above the area that holds the controls; every control
    // stands in that area's coordinates (the window coordinates of the layout).
    QMenuBar* menuBar = nullptr;
    QWidget* Content = nullptr;
    int chromeHeight() const;              // height of the menu bar and toolbar above Content
    void setContentSize(int width, int height);
    // The playlist list as a list: selected row (-1 for none), selecting a row (a selection change
    // runs Listbox1_Change), number of rows (1: the header row alone).
    int playlistRow() const;
    void selectPlaylistRow(int row);
    int playlistRowCount() const;
    void Listbox1_Open();
    void Listbox1_Change();
    void Hideplaces();
    void Timer1_Action();
    void CanvasADC1_MouseUp();
    void CanvasADC2_MouseUp();
    void CanvasADC3_MouseUp();
    bool selectionCheck();                 // false after a beep: no usable playlist row
    bool ConfirmDelete1(const QString& kind);
    void DeleteFilesFromFolder(const QString& folder);
    // Whether Playlists still holds the playlist with this key and this name, as a row of the list
    // showed them; when not, says so and rebuilds the lists (a failed query shows the database error).
    bool playlistListed(const QString& key, const QString& nick);
    // "This playlist is no longer in the catalogue.", then the lists are rebuilt.
    void playlistGone();
    // Adds a playlist (the button's key form, or the menu item's); returns its key, empty on failure.
    QString addPlaylist(bool menuForm);
    static QString playlistKey(const QDateTime& now, qint64 ticks, bool menuForm);
    bool playlistKeyInUse(const QString& key) const;
    std::function<QDateTime()> keyClock;   // the time a new key is made from
    std::function<qint64()> keyTicks;      // sixtieths of a second since the computer started
    void closingSequence();                // runs once per run
    bool quitStarted = false;
    QTimer* ThreadQ1 = nullptr;            // the quit thread: two passes of 1000 ms, then quit
    int listChangeRuns = 0;

    // ---- Movie list and thumbnail grid (Window1_grid.cpp) ----
    void setupGrid();
    void UpdateButton2_Action();
    void RestoreButton1_Action();
    Q_INVOKABLE bool _View25_Action();
    Q_INVOKABLE bool _View50_Action();
    Q_INVOKABLE bool _ViewNormal_Action();
    Q_INVOKABLE bool _View150_Action();
    Q_INVOKABLE bool _View200_Action();
    float PreviewCanvas1_setOriginalGridRatio();
    void PreviewCanvas1_maxSizeChanged(int size);
    void PreviewCanvas1_maxScrollValue(int maximum, int page, int line);
    void PreviewCanvas1_scrollValueChanged(int value);
    bool PreviewCanvas1_objectHit(int x, int y, PreviewableObject* item);
    void PreviewCanvas1_MouseDrag(int x, int y, PreviewableObject* item);
    void ScrollBar1_ValueChanged();
    void cSlider1_ValueChanged();
    void cSlider1_MouseUp(int x, int y, bool changed);
    static QString GetExtension(const QString& file);
    // The movie-list row whose screenshot name (dShotname) is name, or -1.
    int movieRowForShot(const QString& name);
    bool gridRebuilding = false;      // a rebuild runs; pushes meanwhile are merged into one more
    bool gridRebuildAgain = false;
    QHash<QString, int> shotRows;     // screenshot name -> first movie-list row
    const void* shotRowsOf = nullptr; // the hidden list's rows the map was made from
    int shotRowsCount = -1;

    // ---- Toolbar, sites, capture, update check, help (Window1_services.cpp) ----
    void setupServices();
    void QCaptureButton1_Action();
    Q_INVOKABLE bool _FileNew_Action();
    Q_INVOKABLE bool _FileImport_Action();
    Q_INVOKABLE bool _OpenURLMovie_Action();
    Q_INVOKABLE bool _OpenURLOpen1_Action();
    Q_INVOKABLE bool _OpenURLOpen2_Action();
    Q_INVOKABLE bool _OpenURLOpen3_Action();
    Q_INVOKABLE bool _OpenURLOpen4_Action();
    Q_INVOKABLE bool _OpenURLOpen5_Action();
    Q_INVOKABLE bool _HelpAbout_Action();
    Q_INVOKABLE bool _HelpCheckUpdate_Action();
    Q_INVOKABLE bool _HelpDownload_Action();
    Q_INVOKABLE bool _HelpPrefs_Action();
    Q_INVOKABLE bool _HelpWeb_Action();
    Q_INVOKABLE bool _HelpGuide_Action();
    Q_INVOKABLE bool _HelpHistory_Action();
    Q_INVOKABLE bool _HelpMail_Action();
    Q_INVOKABLE bool _HelpSupport_Action();
    // Toolbar and favourite sites.
    QMenu* URLsMenu = nullptr;                 // the "URLs" drop-down: one entry per site label
    void Toolbar1_Open();
    void Toolbar1_Action(const QString& itemName);
    void Toolbar1_DropDownMenuAction(const QString& itemName, const QString& entryText);
    // The site (1 to 5) an entry's text stands for: the first label equal to it; 0 for none.
    static int siteForEntry(const QString& entryText, const QStringList& labels);
    // Whether a site's live address field lets its address open (neither empty nor "http://").
    static bool siteFieldIsLive(const QString& fieldText);
    // Quick capture: the file name for a moment and a tick count (sixtieths of a second), the folder
    // it goes to, and the file the last capture wrote ("" when it wrote nothing).
    static QString quickCaptureName(const QDateTime& now, qint64 ticks);
    static QString uniqueCapturePath(const QString& folder, const QString& name);
    QString quickCaptureFolder() const;
    QString lastCapture;
    void ShowMyFolder(const QString& file);
    // Update check over UpdateCheck: startUpdateCheck() returns at once; one of the two handlers
    // reports the outcome in a message.
    void startUpdateCheck();
    static QString updateAddress();            // VISTRELLE_UPDATE_URL, else the maker's version page
    static QString updateCheckMessage(const QString& running, const QByteArray& page, const QString& title);
    void UpdateCheck_PageReceived(const QByteArray& page);
    void UpdateCheck_Error();
    // The maker link at the lower-left corner.
    bool ZKWTText_MouseDown(int x, int y);
    void ZKWTText_MouseEnter();
    void ZKWTText_MouseExit();

    // ---- Movie import: the drop wells (import/ImportDrop.cpp) ----
    void setupImport();
    void DropCanvas0_DropObject(const QString& path);
    void DropCanvas1_DropObject(const QString& path);

protected:
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
};
