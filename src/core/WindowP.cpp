#include "core/WindowP.h"

#include "core/App.h"
#include "core/Settings.h"
#include "mainwindow/Window1.h"

#include <QFormLayout>

WindowP::WindowP()
{
    setObjectName(QStringLiteral("WindowP"));
    setWindowTitle(QStringLiteral("Preferences"));
    auto* form = new QFormLayout(this);
    ExFieldA1 = field("ExFieldA1", true);
    ExFieldA2 = field("ExFieldA2", true);
    ExField3 = field("ExField3");
    ExField4 = field("ExField4");
    PlayerField1 = field("PlayerField1");
    PlayerField2 = field("PlayerField2");
    PlayerField3 = field("PlayerField3");
    PlayerField4 = field("PlayerField4");
    PlayerField5 = field("PlayerField5");
    DefaultField1 = field("DefaultField1");
    LabelField1 = field("LabelField1");
    LabelField2 = field("LabelField2");
    LabelField3 = field("LabelField3");
    LabelField4 = field("LabelField4");
    LabelField5 = field("LabelField5");
    URLField1 = field("URLField1");
    URLField2 = field("URLField2");
    URLField3 = field("URLField3");
    URLField4 = field("URLField4");
    URLField5 = field("URLField5");
    EditFieldA1 = field("EditFieldA1", true);
    EditFieldB = field("EditFieldB", true);
    EditFieldC = field("EditFieldC", true);
    EditFieldA2 = field("EditFieldA2", true);
    EditFieldA3 = field("EditFieldA3", true);
    CheckBoxA1 = box("CheckBoxA1", QStringLiteral("Run update notification upon startup"), EditFieldA1, false);
    CheckBox2 = box("CheckBox2", QStringLiteral("Auto shot"), EditFieldB, false);
    CheckBox3 = box("CheckBox3", QStringLiteral("Show List"), EditFieldC, true);
    CheckBoxA2 = box("CheckBoxA2", QStringLiteral("Play audio when complete"), EditFieldA2, false);
    CheckBoxA3 = box("CheckBoxA3", QStringLiteral("Require restart"), EditFieldA3, false);
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!w->testAttribute(Qt::WA_WState_ExplicitShowHide)) form->addRow(w->objectName(), w);
    connect(CheckBox2, &QCheckBox::toggled, this, [](bool on) {
        if (Window1* w = Window1::existing()) w->CheckBox1->setChecked(on);
    });
}

void WindowP::eventOpen() {}

QLineEdit* WindowP::field(const char* name, bool hidden)
{
    auto* f = new QLineEdit(this);
    f->setObjectName(QString::fromLatin1(name));
    if (hidden) f->setVisible(false);
    return f;
}

QCheckBox* WindowP::box(const char* name, const QString& text, QLineEdit* mirror, bool on)
{
    auto* b = new QCheckBox(text, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setChecked(on);
    mirror->setText(on ? QStringLiteral("1") : QStringLiteral("0"));
    connect(b, &QCheckBox::toggled, mirror, [mirror](bool checked) {
        mirror->setText(checked ? QStringLiteral("1") : QStringLiteral("0"));
    });
    return b;
}

void WindowP::setCheck(QCheckBox* b, bool on) { b->setChecked(on); }

QStringList WindowP::preferenceLines() const
{
    return {ExFieldA1->text(),    ExFieldA2->text(),    ExField3->text(),     EditFieldA1->text(),
            EditFieldB->text(),   PlayerField1->text(), PlayerField2->text(), PlayerField3->text(),
            PlayerField4->text(), PlayerField5->text(), DefaultField1->text(), EditFieldC->text(),
            ExField4->text(),     EditFieldA2->text(),  EditFieldA3->text()};
}

QStringList WindowP::urlLines() const
{
    return {LabelField1->text(), LabelField2->text(), LabelField3->text(), LabelField4->text(), LabelField5->text(),
            URLField1->text(),   URLField2->text(),   URLField3->text(),   URLField4->text(),   URLField5->text()};
}

void WindowP::RecordSettings()
{
    App* app = App::instance();
    settings::writeLines(app->dFdr2, preferenceLines());
    settings::writeLines(app->dFdr4, urlLines());
}
