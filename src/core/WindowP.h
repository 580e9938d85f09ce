#pragma once
// The Preferences window: its controls are the live settings for the whole run. It is made hidden
// at start-up, shown by the main window, hidden again by its Close button, and never closed.
#include "platform/UpDownArrows.h"
#include "platform/Windows.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>
#include <functional>

// A tab panel that can tell where its pages lie before it is first shown.
class TabPanel : public QTabWidget {
    Q_OBJECT
public:
    using QTabWidget::QTabWidget;
    QRect pageRect() const;
};

class WindowP : public QWidget, public SingleWindow<WindowP> {
    Q_OBJECT
public:
    WindowP();
    void eventOpen();

    // Writes "Preferences.txt" and "URLs.txt" from the controls; a file that cannot be written is named
    // in one message with the system's reason.
    void RecordSettings();
    // Sets a check box and runs its action (the mirror follows the box).
    void setCheck(QCheckBox* box, bool on);

    // The 680 x 550 area below the menu bar that holds every control.
    QWidget* contentArea = nullptr;

    TabPanel* TabPanel1 = nullptr;
    QPushButton* CloseButton1 = nullptr;
    QLineEdit* OkayField0 = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;

    // Tab "Settings".
    QGroupBox *GroupBox1 = nullptr, *GroupBox2 = nullptr, *GroupBox3 = nullptr, *GroupBox4 = nullptr,
              *GroupBox5 = nullptr;
    QLabel *StaticText3 = nullptr, *StaticText4 = nullptr;
    QPushButton* PushButton1 = nullptr;
    UpDownArrows* UpDownArrows1 = nullptr;
    QPushButton* SetButton1 = nullptr;
    // Tab "Media Players".
    QLabel *BrowserText1 = nullptr, *BrowserText2 = nullptr, *BrowserText3 = nullptr, *BrowserText4 = nullptr,
           *BrowserText5 = nullptr;
    QPushButton *LocateButton1 = nullptr, *LocateButton2 = nullptr, *LocateButton3 = nullptr,
                *LocateButton4 = nullptr, *LocateButton5 = nullptr;
    QPushButton *RemoveButton1 = nullptr, *RemoveButton2 = nullptr, *RemoveButton3 = nullptr,
                *RemoveButton4 = nullptr, *RemoveButton5 = nullptr;
    // Tab "SiteURLs".
    QLabel* StaticText7 = nullptr;
    QLabel *URLText1 = nullptr, *URLText2 = nullptr, *URLText11 = nullptr, *URLText21 = nullptr,
           *URLText211 = nullptr;
    // Tab "System files".
    QLineEdit* AddressField = nullptr;
    QPushButton* OpenButton = nullptr;

    QLineEdit *ExFieldA1, *ExFieldA2, *ExField3, *ExField4;
    QLineEdit *PlayerField1, *PlayerField2, *PlayerField3, *PlayerField4, *PlayerField5, *DefaultField1;
    QLineEdit *LabelField1, *LabelField2, *LabelField3, *LabelField4, *LabelField5;
    QLineEdit *URLField1, *URLField2, *URLField3, *URLField4, *URLField5;
    QCheckBox *CheckBoxA1, *CheckBox2, *CheckBox3, *CheckBoxA2, *CheckBoxA3;
    // Hidden mirrors of the check boxes: "1" or "0".
    QLineEdit *EditFieldA1, *EditFieldB, *EditFieldC, *EditFieldA2, *EditFieldA3;

    // The lines of both files, in file order, as the writer takes them.
    QStringList preferenceLines() const;
    QStringList urlLines() const;

    // Handlers.
    void Event_Open();
    Q_INVOKABLE void Event_EnableMenuItems();
    void Timer1_Action();
    void Timer2_Action();
    void CloseButton1_Action();
    void PushButton1_Action();
    void OpenButton_Action();
    void CheckBoxA1_Action();
    void CheckBox2_Action();
    void CheckBox3_Action();
    void CheckBoxA2_Action();
    void CheckBoxA3_Action();
    void ExField3_SelChange();
    void ExField4_SelChange();
    void UpDownArrows1_Down();
    void UpDownArrows1_Up();
    void LocateButton_Action(QLineEdit* playerField);
    void RemoveButton_Action(QLineEdit* playerField);
    void SetButton1_Action();

    // The numeric test of the number filters and the position check: an optional sign, then
    // digits with at most one decimal point ("12", "-3", "4.5", "7.", ".5"); nothing else.
    static bool IsNumeric(const QString& text);
    // One position field against its bounds (inclusive): not empty, no "." and no ",", numeric,
    // low <= value <= high.
    static bool positionValid(const QString& text, double low, double high);
    // The arrows beside ExField4: one step from the field's text, each arrow clamping only the
    // bound it moves towards.
    static int arrowDown(const QString& text);
    static int arrowUp(const QString& text);

    // How the relaunch helper is started (tests put a recorder here).
    static inline std::function<bool(const QString& program, const QStringList& args)> startDetached;
    // The relaunch helper beside the executable.
    static QString relaunchProgram();

protected:
    void showEvent(QShowEvent* e) override;
    // The window system cannot close it (its controls are the live settings); quitting can.
    void closeEvent(QCloseEvent* e) override;

private:
    QHash<QWidget*, QRect> design_;   // every control's place in content-area pixels

    template <class T>
    T* place(T* w, const char* name, QWidget* parent, int left, int top, int width, int height);
    QWidget* page(int index) const;
    QLineEdit* field(const char* name, QWidget* parent, int left, int top, int width, int height);
    void startBox(QCheckBox* box, QLineEdit* mirror, bool on);
    QPoint contentPos(QWidget* parent) const;
    void layoutControls();
    void bringPositionIntoRange();
    bool acceptChosenPath(const QString& path);
};
