#pragma once
// The export windows xAVI, xFLV and xWMV made afresh for `movie` and `dest`, their forms filled as a
// user fills them for a small movie (a low bit rate, 25 fps, usual sound), ready for Export.
#include "support/TestSupport.h"
#include "tools/encode/Window4e.h"
#include "tools/encode/Window4f.h"
#include "tools/encode/Window4h.h"

#include <QFileInfo>

namespace testsupport {

// xAVI with MP3 sound, else AAC.
inline Window4e* aviForm(const QString& movie, const QString& dest, bool mp3)
{
    Window4e* e = freshTool<Window4e>();
    e->OutField1->setText(dest);
    e->InputField1->setText(movie);
    e->RadioButton1[0]->click();
    e->RadioButton2[mp3 ? 0 : 1]->click();
    e->PopupMenu1->setCurrentIndex(3);
    e->PopupMenu2->setCurrentIndex(9);
    e->PopupMenu3->setCurrentIndex(1);
    e->BitField1->setText(QStringLiteral("800"));
    e->BitField2->setText(QStringLiteral("128"));
    return e;
}

inline Window4f* flvForm(const QString& movie, const QString& dest)
{
    Window4f* f = freshTool<Window4f>();
    f->OutField1->setText(dest);
    f->InputField1->setText(movie);
    f->DataSize1->setText(QString::number(QFileInfo(movie).size()));
    f->PopupMenu1->setCurrentIndex(3);
    f->PopupMenu2->setCurrentIndex(8);
    f->PopupMenuQ1->setCurrentIndex(2);
    f->PopupMenuQ2->setCurrentIndex(10);
    f->BitField1->setText(QStringLiteral("96"));
    return f;
}

inline Window4h* wmvForm(const QString& movie, const QString& dest)
{
    Window4h* h = freshTool<Window4h>();
    h->OutField1->setText(dest);
    h->InputField1->setText(movie);
    h->DataSize1->setText(QString::number(QFileInfo(movie).size()));
    h->BitField1->setText(QStringLiteral("800"));
    h->BitField2->setText(QStringLiteral("96"));
    h->PopupMenu1->setCurrentIndex(3);
    h->PopupMenu2->setCurrentIndex(8);
    return h;
}

} // namespace testsupport
