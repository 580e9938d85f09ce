#pragma once
// Fills the movie-list panel's two lists from the catalogue the way the main window's rebuild does
// (every DVDs row into Listbox1X, then one display row per movie into Listbox1), so the panel can
// be tried on a real catalogue on its own. Shared by the panel tests and the panel benchmark.
#include "core/App.h"
#include "platform/Database.h"
#include "platform/Text.h"
#include "profile/Window4.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <cmath>

namespace panelfixture {

// The DVDs columns in the lists' order; ID follows as a 29th hidden column.
inline const QStringList& columns()
{
    static const QStringList c = {
        "dPlayName", "dTitle",   "dAddress", "dOrder",    "dFormat", "dHour",   "dMin",    "dSec",
        "dWidth",    "dHeight",  "dAspect",  "dFPS",      "dVBitrate", "dShotname", "dRelease", "dGenre",
        "dDirector", "dCast",    "dRate",    "dNotes",    "dMore1",  "dMore2",  "dMore3",  "dMore4",
        "dMore5",    "dMore6",   "theDate",  "theTime"};
    return c;
}

// "HH:MM:SS" from hours, minutes and seconds; 24 hours or more show "00:00:00".
inline QString durationText(const QString& h, const QString& m, const QString& s)
{
    const double t = text::Val(h) * 3600 + text::Val(m) * 60 + text::Val(s);
    auto two = [](double v) { return QString::number(qint64(std::floor(v))).rightJustified(2, QLatin1Char('0')); };
    if (t < 60) return QStringLiteral("00:00:") + two(t);
    if (t < 3600) return QStringLiteral("00:") + two(t / 60) + QLatin1Char(':') + two(t - std::floor(t / 60) * 60);
    if (t < 86400) {
        const double hours = std::floor(t / 3600);
        return two(hours) + QLatin1Char(':') + two((t - hours * 3600) / 60) + QLatin1Char(':')
               + two(t - std::floor(t / 60) * 60);
    }
    return QStringLiteral("00:00:00");
}

// "###,###.##" followed by the unit.
inline QString sizeText(const QString& bytes)
{
    const double s = text::Val(bytes);
    auto fmt = [](double v, const char* unit) {
        QString f = QString::number(v, 'f', 2);
        while (f.endsWith(QLatin1Char('0'))) f.chop(1);
        const qsizetype dot = f.indexOf(QLatin1Char('.'));
        QString whole = f.left(dot);
        if (whole == QLatin1String("0")) whole.clear();
        for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, QLatin1Char(','));
        return whole + f.mid(dot) + QLatin1Char(' ') + QLatin1String(unit);
    };
    if (s < 1024) return bytes + QStringLiteral(" B");
    if (s < 1048576.0) return fmt(s / 1024, "KB");
    if (s < 1073741824.0) return fmt(s / 1048576.0, "MB");
    if (s < 1099511627776.0) return fmt(s / 1073741824.0, "GB");
    return QString();
}

// One DVDs row: the named columns given, the rest empty.
inline bool insertMovie(Database* db, const QHash<QString, QString>& values)
{
    QStringList cols, vals;
    for (const QString& c : columns()) {
        cols << c;
        vals << values.value(c);
    }
    return db->insertRecord(QStringLiteral("DVDs"), cols, vals);
}

// The rebuild of the panel's lists from the whole catalogue; no row is left selected.
inline void fillPanel(Window4* w, Database* db)
{
    Rows rows = db->select(QStringLiteral("SELECT ") + columns().join(QStringLiteral(", ")) + QStringLiteral(", ID FROM DVDs"));
    Rows display;
    display.reserve(rows.size());
    for (const QStringList& x : rows)
        display.push_back({x.at(1), x.at(4), durationText(x.at(5), x.at(6), x.at(7)), x.at(8) + QStringLiteral(" x ") + x.at(9),
                           x.at(10), x.at(11), x.at(12), sizeText(x.at(21))});
    w->Listbox1X->setRows(std::move(rows));
    w->Listbox1Model->setRows(std::move(display));
}

// A picture file of the given size: a coloured field with a dark border, no pure white in it.
inline bool writePicture(const QString& path, int width, int height, const char* format = "JPG")
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(QColor(40, 90, 160));
    for (int x = 0; x < width; ++x) img.setPixel(x, 0, qRgb(10, 10, 10));
    return img.save(path, format, 90);
}

} // namespace panelfixture
