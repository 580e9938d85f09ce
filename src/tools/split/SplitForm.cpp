/*
 * Gives the split windows their shared tool settings and builds the "Split settings" box, into
 * which controls given in window coordinates are moved by subtracting the box's origin. The size
 * split adds its megabyte field to that box, keeps the blue preview line in step with every edit
 * of the field, and runs its own size check ahead of the window's common checks, which fill in the
 * destination and movie paths.
 */
#include "tools/split/SplitForm.h"

#include "platform/Messages.h"
#include "tools/split/SplitRules.h"

#include <QRegularExpressionValidator>

namespace split {

// Only the name, height, default name, filter and show kind vary between split tools; width,
// caption, file destination and the folder-and-movie checks are the same for all of them.
tools::ToolSpec toolSettings(const QString& name, int height, const QString& defaultName, const QString& filter,
                         tools::ToolSpec::ShowKind show)
{
    tools::ToolSpec s;
    s.name = name;
    s.width = 590;
    s.height = height;
    s.createCaption = QStringLiteral("Split");
    s.destination = tools::ToolSpec::Destination::File;
    s.defaultName = defaultName;
    s.suggestedName = QStringLiteral("Movie");
    s.filter = filter;
    s.show = show;
    s.checks = tools::ToolSpec::Checks::FolderAndMovie;
    return s;
}

void SettingsBox::buildSettings(tools::ToolWindow* w, QLineEdit* field, const QString& label, int fieldLeft, int fieldWidth,
                                const QString& unit, int unitLeft, int unitWidth, int rowsDown)
{
    // The box's controls are given in window coordinates; the box starts at 40, 40.
    GroupBox1 = w->place(new QGroupBox(QStringLiteral("Split settings")), 40, 40, 505, 105);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    // Controls are given in window coordinates, so 40 is taken off both axes: a field at 190, 75
    // lands at 150, 35 inside the box.
    auto inBox = [this](QWidget* c, const char* name, int left, int top, int width, int height) {
        c->setObjectName(QString::fromLatin1(name));
        c->setParent(GroupBox1);
        c->setGeometry(left - 40, top - 40, width, height);
    };
    StaticText7 = new QLabel(unit);
    inBox(StaticText7, "StaticText7", unitLeft, 75, unitWidth, 22);
    field->setAlignment(Qt::AlignCenter);
    // Five digits at most, as the field's mask "#####".
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}")), field));
    // The field keeps the object name its caller set before this call, as DataField1 does in
    // buildSizeForm.
    inBox(field, field->objectName().toLatin1().constData(), fieldLeft, 75, fieldWidth, 22);
    StaticText1 = new QLabel(label);
    inBox(StaticText1, "StaticText1", 70, 75, 120, 22);
    SplitText = new QLabel;
    inBox(SplitText, "SplitText", 70, 100, 440, 20);
    QPalette blue = SplitText->palette();
    blue.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0xff));
    SplitText->setPalette(blue);
    oFileText1 = new QLabel;
    oFileText1->setObjectName(QStringLiteral("oFileText1"));

    // These rows sit below the box, and every one of them moves down by the same rowsDown.
    w->place(w->StaticText0, 40, 170 + rowsDown, 80, 22);
    w->place(w->OutField1, 120, 170 + rowsDown, 344, 22);
    w->place(w->SetButton1, 474, 170 + rowsDown, 76, 22);
    w->place(w->OpenButton1, 120, 200 + rowsDown, 76, 20);
    w->place(w->CancelButton1, 200, 245 + rowsDown, 76, 20);
    w->place(w->CreateButton1, 309, 245 + rowsDown, 76, 20);
}

void SizeSplit::buildSizeForm(tools::ToolWindow* w)
{
    DataField1 = new QLineEdit;
    DataField1->setObjectName(QStringLiteral("DataField1"));
    buildSettings(w, DataField1, QStringLiteral("Segment data size: "), 190, 45, QStringLiteral("MB"), 240, 40, 0);
    // oFileText1 is left without a parent by buildSettings; the size form puts it in the box at
    // window position 270, 75.
    oFileText1->setParent(GroupBox1);
    oFileText1->setGeometry(270 - 40, 75 - 40, 250, 22);
    QObject::connect(DataField1, &QLineEdit::textChanged, w, [this, w] { previewSize(w); });
}

void SizeSplit::previewSize(tools::ToolWindow* w)
{
    const QString field = DataField1->text();
    // The count is the movie's bytes over the field's MiB, rounded up: 10485760 bytes with "3"
    // gives ceil(10 / 3) = 4 clips.
    SplitText->setText(preview(field, sizeCount(w->DataSize1->text(), field)).sentence);
}

bool SizeSplit::sizeChecks(tools::ToolWindow* w, QString* destination, QString* movie)
{
    return w->commonChecks(
        [&] {
            // The preview line's own text is checked too, so a preview of INF or 1 clips is
            // refused here.
            const QString why = checkSizeSplit(DataField1->text(), w->DataSize1->text(), SplitText->text());
            if (why.isEmpty()) return true;
            msg::show(why, w);
            return false;
        },
        destination, movie);
}

} // namespace split
