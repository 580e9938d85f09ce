#pragma once
// What the three split windows share beside the tool-window base: their settings, the "Split
// settings" box with the part field and the blue preview line, the rows below it, and the size
// split of sMKV and sAVI (preview and checks).
#include "tools/common/ToolWindow.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace split {

// The window settings of a split tool: "Split" button, save dialog with `filter`, the given show.
tools::ToolSpec toolSettings(const QString& name, int height, const QString& defaultName, const QString& filter,
                         tools::ToolSpec::ShowKind show);

// The "Split settings" box (40, 40, 505 x 105) and the controls in it.
struct SettingsBox {
    QGroupBox* GroupBox1 = nullptr;
    QLabel* StaticText1 = nullptr;   // "Segment data size: " / "Segment duration: "
    QLabel* StaticText7 = nullptr;   // "MB" / "seconds"
    QLabel* SplitText = nullptr;     // the preview, blue
    QLabel* oFileText1 = nullptr;    // the movie's size or duration sentence

    // field: the part field, at fieldLeft, 75 (window coordinates) and fieldWidth wide; the unit
    // label at unitLeft, 75. `rowsDown` moves the destination row and the buttons down.
    void buildSettings(tools::ToolWindow* w, QLineEdit* field, const QString& label, int fieldLeft, int fieldWidth,
                       const QString& unit, int unitLeft, int unitWidth, int rowsDown);
};

// The part-size form of sMKV and sAVI.
struct SizeSplit : SettingsBox {
    QLineEdit* DataField1 = nullptr;

    void buildSizeForm(tools::ToolWindow* w);
    // The part-count preview: follows every change of DataField1.
    void previewSize(tools::ToolWindow* w);
    // Every check of Split; on success the destination and the movie's absolute paths.
    bool sizeChecks(tools::ToolWindow* w, QString* destination, QString* movie);
};

} // namespace split
