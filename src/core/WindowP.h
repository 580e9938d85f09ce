#pragma once
// The Preferences window: its controls are the live settings for the whole run.
#include "platform/Windows.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QWidget>

class WindowP : public QWidget, public SingleWindow<WindowP> {
    Q_OBJECT
public:
    WindowP();
    void eventOpen();

    // Writes "Preferences.txt" and "URLs.txt" from the controls.
    void RecordSettings();
    // Sets a check box and runs its action (the mirror follows the box).
    void setCheck(QCheckBox* box, bool on);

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

private:
    QLineEdit* field(const char* name, bool hidden = false);
    QCheckBox* box(const char* name, const QString& text, QLineEdit* mirror, bool on);
};
