#pragma once
// What the eleven tool windows share: placement under the movie-list panel, the default
// destination from the Preferences, the destination dialog, the Show button and its timer, the
// reaction to a job's end (DoneField1), Close, Escape and Return, the menu policy and the common
// checks of a tool's action. Each tool window derives from ToolWindow, places the shared controls
// and its own on Content, and implements CreateButton1_Action.
#include "jobs/ProgressWindow.h"
#include "platform/Windows.h"

#include <QRect>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace tools {

struct ToolSpec {
    QString name;                 // the class name, also the objectName: "Window4d"
    int width = 590, height = 295;
    QString createCaption;        // "Export", "Generate", "Split"
    QString createHelp;           // help tag of CreateButton1 ("" for none)
    enum class Destination { Folder, File } destination = Destination::File;
    QString defaultName;          // item in the default export folder ("Audio.wav"); unused for Folder
    QString suggestedName;        // the save dialog's suggested name ("Movie")
    QString filter;               // FileTypes names joined by ";" ("video/avi;video/avi"), "" for none
    enum class ShowKind { Folder, File, FolderOfFile } show = ShowKind::File;
    bool showTimerIsTimer2 = false;   // the Show timer is named Timer2 (Timer1 is the tool's own)
    bool ownTimer1 = false;           // the tool has its own Timer1, stopped when the window opens
    bool doneEnablesShow = true;      // the end of a job enables Show (all but the screenshot tools)
    bool closeClosesInfoPanel = false;// Close also closes the movie-information panel (Window6)
    bool cancelField = false;         // CancelField1 (the screenshot tools)
    bool statFields = false;          // StatField1..StatField7
    bool dataSize = false;            // DataSize1
    bool infoIcon = false;            // Canvas1: the movie-information icon (toggles Window6)
    enum class Checks { MovieOnly, FolderAndMovie } checks = Checks::FolderAndMovie;
    QString movieMissingText = QStringLiteral("The selected movie does not exist.");
    QString movieInvalidText = QStringLiteral("The path to the selected movie is invalid.");
};

// A path text as a file reference: absolute, no line break or NUL. "" when it yields none.
QString fileReference(const QString& text);

// Where the tools' windows and their progress windows are placed: the movie-list panel's
// rectangle (an empty one when the panel is not open).
QRect panelRect();

class ToolWindow : public QWidget, public virtual jobs::JobClient {
    Q_OBJECT
public:
    explicit ToolWindow(const ToolSpec& spec);
    const ToolSpec& spec() const { return spec_; }

    QWidget* Content = nullptr;          // below the menu bar; controls use the layout's coordinates
    QLabel* StaticText0 = nullptr;       // "Destination:" (objectName StaticText2 in Window4b)
    QLineEdit* OutField1 = nullptr;      // the destination, disabled
    QPushButton* SetButton1 = nullptr;   // "Select"
    QPushButton* OpenButton1 = nullptr;  // "Show"
    QPushButton* CreateButton1 = nullptr;
    QPushButton* CancelButton1 = nullptr;// "Close"
    QLineEdit* InputField1 = nullptr;    // hidden: the movie's absolute path
    QLineEdit* DoneField1 = nullptr;     // hidden: "1" when a job ended
    QLineEdit* CancelField1 = nullptr;   // hidden (screenshot tools only)
    QLineEdit* StatField[7] = {};        // hidden StatField1..StatField7 (encoding tools only)
    QLineEdit* DataSize1 = nullptr;      // hidden (where the tool has it)
    QTimer* ShowTimer = nullptr;         // named Timer1 or Timer2, 250 ms, from creation
    QTimer* Timer1 = nullptr;            // the tool's own timer where it has one (stopped on open)
    QWidget* Canvas1 = nullptr;          // the information icon (18 x 18 at 40, 20), where the tool has it

    // Places a control on Content at the layout's coordinates.
    template <class W>
    W* place(W* w, int left, int top, int width, int height)
    {
        w->setParent(Content);
        w->setGeometry(left, top, width, height);
        return w;
    }
    // A hidden text field of the window (never shown).
    QLineEdit* hiddenField(const char* name);

    void eventOpen();                    // placement, timer stop, default destination
    void SetButton1_Action();
    void OpenButton1_Action();
    void CancelButton1_Action();
    virtual void CreateButton1_Action() = 0;
    virtual void DoneField1_SelChange();
    void ShowTimer_Action();
    Q_INVOKABLE void Event_EnableMenuItems();
    // The information icon's release: opens Window6 with InputField1 and StatField1..7, or closes it.
    void Canvas1_MouseUp();

    // The common checks of the action, in order: destination set, the tool's own checks (ownChecks
    // shows its own message and returns false to stop), the export folder (FolderAndMovie), the
    // movie, then whether the destination's folder takes new files ("The folder "..." cannot be
    // written: Permission denied."). On success *destination and *movie hold the absolute paths.
    // Every failure shows its message and returns false.
    bool commonChecks(const std::function<bool()>& ownChecks, QString* destination, QString* movie);
    // The system's reason why no file can be made in the folder ("" when one can).
    static QString folderRefusal(const QString& folder);
    // True when files can be made in the folder; else says why and returns false.
    static bool folderTakesFiles(const QString& folder, QWidget* parent);
    // Refuses (with a message) a destination that is the movie itself; true when they differ.
    static bool destinationIsNotMovie(const QString& destination, const QString& movie);
    // True when nothing is at the destination, or the user agrees to replace it (Replace / Cancel,
    // Cancel the default: a log-answered run never overwrites).
    static bool replaceConfirmed(const QString& destination, QWidget* parent);
    // What its progress window asks: DoneField1 emptied, then "1" (its change handler runs each
    // time); the tool's own Timer1 stopped; CancelField1 "1".
    void jobDone() override;
    void stopPolling() override;
    void cancelRequested() override;

    // The save dialog's filter (Window4g's follows its format field).
    virtual QString saveFilter() const { return spec_.filter; }

    // The tool's program: its path in the Resources folder beside the executable, else on the
    // path; the bare name when it is nowhere (the progress window then says it cannot be found).
    static QString program(const QString& name, bool* found = nullptr);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    ToolSpec spec_;
};

// The base of a tool window class T: one instance at a time (T::instance(), T::existing()).
// Usage: class Window4d : public tools::Tool<Window4d> { ... };
template <class T>
class Tool : public ToolWindow, public SingleWindow<T> {
public:
    explicit Tool(const ToolSpec& spec) : ToolWindow(spec) {}
};

} // namespace tools
