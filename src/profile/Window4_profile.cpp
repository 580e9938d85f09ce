// The movie list's look and selection, the profile pages of the selected movie and the two timers.
#include "profile/Window4.h"

#include "core/App.h"
#include "mainwindow/DropWell.h"
#include "platform/Text.h"
#include "profile/CellPaintDelegate.h"
#include "platform/PictureCanvas.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QImageReader>
#include <QPainter>

namespace {

// These are the names of the pictures handed to canvasart::picture: the found and not-found marks,
// the thumbnail used when no screenshot exists or decodes, and the empty drop area.
const QString kAccepted = QStringLiteral("Accepted.tif");
const QString kNotAccepted = QStringLiteral("NotAccepted.png");
const QString kNoScreenshot = QStringLiteral("NoScreenshot76.png");
const QString kDropScreenshot = QStringLiteral("DropScreenshot76.png");

// The timers run several times a second: a control is only written when its state differs.
void setText(QLineEdit* f, const QString& t)
{
    if (f->text() != t) text::showFromStart(f, t);
}
void setText(QLabel* l, const QString& t)
{
    if (l->text() != t) l->setText(t);
}
void setPlain(QTextEdit* e, const QString& t)
{
    // For empty text, the editor's document is tested instead of building its plain text, so an
    // editor that is already empty is left alone.
    if (t.isEmpty() ? !e->document()->isEmpty() : e->toPlainText() != t) e->setPlainText(t);
}
void setPlain(QPlainTextEdit* e, const QString& t)
{
    if (t.isEmpty() ? !e->document()->isEmpty() : e->toPlainText() != t) e->setPlainText(t);
}
void setOn(QWidget* w, bool on)
{
    if (w->isEnabled() != on) w->setEnabled(on);
}
void setHelp(QWidget* w, const QString& t)
{
    if (w->toolTip() != t) w->setToolTip(t);
}
void setDropBackdrop(DropWell* w, const QString& name)
{
    // The property records which named picture is shown, so a repeat call does nothing.
    // CanvasDel_MouseUp and CanvasSc2X_Open read it to tell the empty drop area from a dropped
    // picture.
    if (w->property("backdrop").toString() == name) return;
    w->setPicture(canvasart::picture(name));
    w->setProperty("backdrop", name);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The movie list

void Window4::Listbox1_Open()
{
    // Columns 1 to 7 are centred; column 0 keeps the default alignment.
    for (int c = 1; c <= 7; ++c) Listbox1Model->setAlignment(c, Qt::AlignHCenter);
    // Sorting and header clicks are off, so the view keeps the model's row order.
    Listbox1->setSortingEnabled(false);
    Listbox1->horizontalHeader()->setSectionsClickable(false);
    // The delegate gets a background painter only; no text painter is passed.
    Listbox1->setItemDelegate(new CellPaintDelegate(
        [this](QPainter* g, const QSize& cell, int row, int column) {
            return Listbox1_CellBackgroundPaint(g, cell, row, column);
        },
        {}, Listbox1));
}

bool Window4::Listbox1_CellBackgroundPaint(QPainter* g, const QSize& cell, int row, int)
{
    // Even rows are white and odd rows light blue: rows 0 and 2 are white, row 1 is blue.
    g->fillRect(QRect(QPoint(0, 0), cell), row % 2 == 0 ? QColor(0xFF, 0xFF, 0xFF) : QColor(0xE2, 0xF1, 0xFF));
    return false;
}

void Window4::Listbox1_Change()
{
    // On an empty list nothing happens, so neither a clear nor a fill runs before rows exist.
    if (ListCount() == 0) return;
    // With no selection the profile is cleared. Otherwise the hidden ChangeButton0 is clicked, so
    // the fill runs through that button's handler.
    if (ListIndex() < 0)
        ClearProfile();
    else
        ChangeButton0->click();
}

void Window4::ListboxR_Open()
{
    // The badge has a single column, centred.
    ListboxRModel->setAlignment(0, Qt::AlignHCenter);
    ListboxR->setItemDelegate(new CellPaintDelegate(
        [this](QPainter* g, const QSize& cell, int row, int column) {
            return ListboxR_CellBackgroundPaint(g, cell, row, column);
        },
        [this](QPainter* g, const QSize& cell, int row, int column) {
            return ListboxR_CellTextPaint(g, cell, row, column);
        },
        ListboxR));
}

bool Window4::ListboxR_CellBackgroundPaint(QPainter* g, const QSize& cell, int, int)
{
    g->fillRect(QRect(QPoint(0, 0), cell), QColor(0x91, 0x91, 0x91));
    return false;
}

bool Window4::ListboxR_CellTextPaint(QPainter* g, const QSize&, int, int column)
{
    // Only column 0 gets the badge, a dark green 30 x 20 ellipse at (6, 2). The near-white pen and
    // the bold 11-pixel font are then left set on the painter for the text drawn afterwards.
    if (column == 0) {
        g->setRenderHint(QPainter::Antialiasing, true);
        g->setPen(Qt::NoPen);
        g->setBrush(QColor(0x00, 0x66, 0x00));
        g->drawEllipse(QRect(6, 2, 30, 20));
        g->setPen(QColor(0xFD, 0xFF, 0xFB));
        QFont f = g->font();
        f.setBold(true);
        f.setPixelSize(11);
        g->setFont(f);
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// The profile

void Window4::ClearProfile()
{
    // Every control goes through the change-checked setters, so Timer2 can call this four times a
    // second without rewriting anything. The stamp fields, SCAddressField1 and s1 are not touched.
    for (QLineEdit* f : {TextFieldA1, TextFieldA2, TextFieldA3, TextFieldA4, TextFieldA5, TextFieldA6, TextFieldA7,
                         TextFieldA8, TextFieldB1, TextFieldB2, TextFieldB3})
        setText(f, QString());
    setPlain(TextFieldB4, QString());
    ListboxRModel->DeleteAllRows();
    setPlain(TextFieldC1, QString());
    setText(TextFieldC2, QString());
    setText(StaticText1, QString());
    CanvasX1->setBackdrop(canvasart::picture(kNotAccepted));
    setHelp(CanvasX1, QString());
    setOn(ShowButton1, false);
    CanvasX2->setBackdrop(canvasart::picture(kNotAccepted));
    setOn(ShowButton2, false);
    setOn(ExportButton1, false);
    CanvasSc1->setBackdrop(QPixmap());
    // The drop area only goes back to its empty picture when another picture is shown. s2 and
    // ChangeButton1 are left as they are.
    setDropBackdrop(CanvasSc2, kDropScreenshot);
}

void Window4::ChangeButton0_Action()
{
    const int r = ListIndex();
    if (r < 0 || r >= ListCount()) {
        // Nothing selected: the profile shows the empty state, and the keys are left alone.
        ClearProfile();
        return;
    }
    // x reads the hidden full row, whose column numbers differ from the visible list's columns.
    auto x = [this, r](int column) { return Listbox1X->Cell(r, column); };

    setText(TextFieldA1, Listbox1Model->Cell(r, 0));
    setText(TextFieldA7, Listbox1Model->Cell(r, 1));
    setText(TextFieldA2, Listbox1Model->Cell(r, 2));
    setText(TextFieldA3, Listbox1Model->Cell(r, 3));
    setText(TextFieldA4, Listbox1Model->Cell(r, 4));
    setText(TextFieldA5, Listbox1Model->Cell(r, 5));
    setText(TextFieldA6, Listbox1Model->Cell(r, 6));

    setText(TextFieldB1, x(14));
    setText(TextFieldB2, x(15));
    setText(TextFieldB3, x(16));
    setPlain(TextFieldB4, x(17));

    ListboxRModel->DeleteAllRows();
    // The badge always holds exactly one row; an empty stored rating shows as "?".
    ListboxRModel->AddRow(x(18).isEmpty() ? QStringLiteral("?") : x(18));

    setPlain(TextFieldC1, x(19));
    setText(TextFieldC2, x(20).isEmpty() ? QStringLiteral("http://") : x(20));

    setText(TextFieldA8, x(21));
    // StaticText1 shows hidden column 2, the same movie file path that Timer1 checks.
    setText(StaticText1, x(2));

    // The screenshot: Playlists/<dPlayName>/<dShotname>, each a single name from the catalogue.
    const QString playName = x(0);
    const QString shotName = x(13);
    App* app = App::existing();
    s1.clear();
    // The path is built only when the folder is set and both names pass text::isPlainName;
    // otherwise s1 stays empty. For example, folder "/data/Playlists", play name "Kids" and shot
    // "a.png" give "/data/Playlists/Kids/a.png".
    if (app && !app->dFdr3.isEmpty() && text::isPlainName(playName) && text::isPlainName(shotName))
        s1 = QDir(QDir(app->dFdr3).filePath(playName)).filePath(shotName);
    const QFileInfo shot(s1);
    // A file that exists but does not decode still counts as found. Reveal and export are enabled,
    // and only the thumbnail falls back to kNoScreenshot.
    if (!s1.isEmpty() && shot.isFile()) {
        CanvasX2->setBackdrop(canvasart::picture(kAccepted));
        setOn(ShowButton2, true);
        setOn(ExportButton1, true);
        setText(SCAddressField1, shot.absoluteFilePath());
        const QImage t = thumbnail(s1);
        CanvasSc1->setBackdrop(t.isNull() ? canvasart::picture(kNoScreenshot) : QPixmap::fromImage(t));
    } else {
        CanvasX2->setBackdrop(canvasart::picture(kNotAccepted));
        setOn(ShowButton2, false);
        setOn(ExportButton1, false);
        // The field names this movie's own screenshot place (or nothing), never the one shown before.
        setText(SCAddressField1, s1.isEmpty() ? QString() : shot.absoluteFilePath());
        CanvasSc1->setBackdrop(canvasart::picture(kNoScreenshot));
    }

    setText(StampField1, x(26));
    setText(StampField2, x(27));
    setText(StampField3, x(13));
    setText(StampField4, x(0));
}

QSize Window4::thumbnailDrawSize(const QSize& picture)
{
    // The sides are widened to 64 bits, so h * 76 cannot overflow.
    const qint64 w = picture.width();
    const qint64 h = picture.height();
    if (w <= 0 || h <= 0) return QSize();
    // Compare H/76 with W/76, that is H with W; the scaled side drops its fraction.
    if (h < w) return QSize(76, int(qMax<qint64>(1, h * 76 / w)));
    if (w < h) return QSize(int(qMax<qint64>(1, w * 76 / h)), 76);
    // Square pictures fill the whole 76 x 76.
    return QSize(76, 76);
}

QImage Window4::thumbnail(const QString& path)
{
    QImageReader reader(path);
    // With auto-transform off, the picture is not turned by its orientation tag and keeps the size
    // just measured.
    reader.setAutoTransform(false);
    const QSize draw = thumbnailDrawSize(reader.size());
    // An unreadable file gives an invalid size, and a null image is returned.
    if (!draw.isValid()) return QImage();
    // Decoded straight at the drawn size: a large screenshot costs little to show.
    reader.setScaledSize(draw);
    const QImage picture = reader.read();
    if (picture.isNull()) return QImage();

    // ARGB32 keeps each pixel a plain QRgb, which the scan-line loop below relies on.
    QImage t(76, 76, QImage::Format_ARGB32);
    t.fill(Qt::white);
    {
        QPainter p(&t);
        // The picture is drawn at the top-left corner; for a 76 x 42 picture, rows 42 to 75 stay
        // white.
        p.drawImage(QRect(QPoint(0, 0), draw), picture);
    }
    // White is transparent, so the frame behind shows wherever the picture does not reach.
    for (int y = 0; y < t.height(); ++y) {
        // Every pure white pixel, including white inside the picture itself, becomes fully
        // transparent 0.
        auto* line = reinterpret_cast<QRgb*>(t.scanLine(y));
        for (int x = 0; x < t.width(); ++x)
            if ((line[x] & 0x00FFFFFF) == 0x00FFFFFF) line[x] = 0;
    }
    return t;
}

// ---------------------------------------------------------------------------------------------
// Timers

QString Window4::sizeHelpTag(const QString& bytes)
{
    bool numeric = false;
    bytes.trimmed().toDouble(&numeric);
    const double value = text::Val(bytes);
    if (!numeric || !(value > 0)) return QString();
    // "###,###,###,###.#": one decimal, thousands grouped by ",", no leading zero; a zero decimal
    // is written ".0" ("700.0 MB").
    const QString fixed = QString::number(value / 1024 / 1024, 'f', 1);
    const qsizetype dot = fixed.indexOf(QLatin1Char('.'));
    QString whole = fixed.left(dot);
    const QString decimal = fixed.mid(dot + 1);
    if (whole == QLatin1String("0")) whole.clear();
    // Commas are inserted from the right every three digits: "1234567" gets one at 4, then one at
    // 1, giving "1,234,567".
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, QLatin1Char(','));
    return whole + QLatin1Char('.') + decimal + QStringLiteral(" MB");
}

void Window4::setFileMark(bool found)
{
    CanvasX1->setBackdrop(canvasart::picture(found ? kAccepted : kNotAccepted));
    setHelp(CanvasX1, found ? QStringLiteral("This movie file can be currently found on your computer.")
                            : QStringLiteral("This movie file cannot be currently found on your computer."));
    setOn(ShowButton1, found);
}

void Window4::Timer1_Action()
{
    // The tag is only written when the text is a size; otherwise the previous tag stays.
    const QString tag = sizeHelpTag(TextFieldA8->text());
    if (!tag.isEmpty()) setHelp(TextFieldA8, tag);

    // With nothing selected there is no movie file to look for: Timer2 keeps the empty state.
    const int r = ListIndex();
    if (r < 0 || r >= Listbox1X->ListCount()) return;
    const QString p = Listbox1X->Cell(r, 2);
    const QFileInfo fi(p);
    // The file counts as found only for a non-empty absolute path that exists; a relative path
    // always counts as missing.
    setFileMark(!p.isEmpty() && fi.isAbsolute() && fi.exists());
}

void Window4::Timer2_Action()
{
    // This timer only ever clears the profile; filling is left to selection changes.
    if (ListIndex() < 0) ClearProfile();
}
