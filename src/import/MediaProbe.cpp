#include "import/MediaProbe.h"

#include "platform/Programs.h"
#include "platform/Text.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace probe {
namespace {

QString removeFirst(QString s, const QString& what, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    const int at = int(s.indexOf(what, 0, cs));
    if (at >= 0) s.remove(at, what.size());
    return s;
}

QString removeEvery(QString s, const QString& what, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    return s.remove(what, cs);
}

// Field n (1-based) of a text split at single blanks; "" when the text has fewer pieces.
QString field(const QString& s, int n)
{
    const QStringList parts = s.split(QLatin1Char(' '));
    return n >= 1 && n <= parts.size() ? parts.at(n - 1) : QString();
}

int wholeValue(const QString& cell) { return int(text::Val(text::trim(cell))); }

// Reads a bit rate in one unit: "1 500 Kbps" -> "1500 Kbps".
QString bitRateIn(QString r, const QStringList& spellings, const QString& unit)
{
    r = removeFirst(r, QStringLiteral(":"));
    for (const QString& u : spellings) r = removeEvery(r, u);
    r = removeEvery(r, QStringLiteral(" "));
    return text::trim(r) + QLatin1Char(' ') + unit;
}

QString str(const QJsonObject& track, const char* key)
{
    const QJsonValue v = track.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// The text mediainfo prints for a fact: its "_String" form, else the bare value.
QString shown(const QJsonObject& track, const char* key)
{
    const QString s = str(track, (QByteArray(key) + "_String").constData());
    return s.isEmpty() ? str(track, key) : s;
}

} // namespace

void durationFromText(const QString& textIn, int* hours, int* minutes, int* seconds)
{
    // mediainfo now writes "1 h 30 min" and "3 s 0 ms": join each number to its unit first.
    static const QRegularExpression spaced(QStringLiteral("(\\d)\\s+(ms|min|mn|h|s)\\b"));
    static const QRegularExpression minutesWord(QStringLiteral("(\\d)min\\b"));
    QString t = textIn;
    t.replace(spaced, QStringLiteral("\\1\\2"));
    t.replace(minutesWord, QStringLiteral("\\1mn"));

    const QString d = text::trim(removeEvery(t, QStringLiteral(":")));
    QString h, m, s;
    bool row = true;
    if (d.contains(QLatin1Char('h'))) {
        h = removeFirst(field(d, 1), QStringLiteral("h"));
        m = removeFirst(field(d, 2), QStringLiteral("mn"));
        s = removeFirst(field(d, 3), QStringLiteral("s"));
    } else if (d.contains(QStringLiteral("mn"))) {
        m = removeFirst(field(d, 1), QStringLiteral("mn"));
        s = removeFirst(field(d, 2), QStringLiteral("s"));
    } else if (d.contains(QLatin1Char('s'))) {
        s = removeFirst(field(d, 1), QStringLiteral("s"));
    } else {
        row = false;
    }
    *hours = row ? wholeValue(h) : 0;
    *minutes = row ? wholeValue(m) : 0;
    *seconds = row ? wholeValue(s) : 0;
}

QString formatFromText(const QString& t)
{
    QString f = removeEvery(removeEvery(t, QStringLiteral(":")), QStringLiteral(" "));
    return text::trim(removeFirst(f, QStringLiteral("Format")));
}

QString aspectFromText(const QString& t)
{
    const QString a = text::trim(removeEvery(removeEvery(t, QStringLiteral(":")), QStringLiteral(" ")));
    static const QStringList plain{QStringLiteral("43"), QStringLiteral("11"), QStringLiteral("21"),
                                   QStringLiteral("31"), QStringLiteral("41")};
    if (plain.contains(a)) return a.left(1) + QLatin1Char(':') + a.mid(1);
    return a;
}

QString pixelsFromText(const QString& t)
{
    const QString p = removeEvery(removeEvery(t, QStringLiteral(":")), QStringLiteral(" "));
    return text::trim(removeFirst(p, QStringLiteral("pixels")));
}

QString bitRateFromText(const QString& r)
{
    if (r.contains(QStringLiteral("Kbps")) || r.contains(QStringLiteral("kb/s")))
        return bitRateIn(r, {QStringLiteral("Kbps"), QStringLiteral("kb/s")}, QStringLiteral("Kbps"));
    if (r.contains(QStringLiteral("Mbps")) || r.contains(QStringLiteral("Mb/s")))
        return bitRateIn(r, {QStringLiteral("Mbps"), QStringLiteral("Mb/s")}, QStringLiteral("Mbps"));
    return QString();
}

QString frameRateFromText(const QString& t)
{
    static const QRegularExpression fraction(QStringLiteral("\\([^)]*\\)"));
    QString f = removeFirst(t, QStringLiteral(":"));
    f = removeFirst(f, QStringLiteral("fps"), Qt::CaseInsensitive);
    f.remove(fraction);
    return text::trim(removeEvery(f, QStringLiteral(" ")));
}

Result readReport(const Report& r)
{
    Result out;
    durationFromText(r.duration, &out.hours, &out.minutes, &out.seconds);
    out.format = formatFromText(r.format);
    out.aspect = aspectFromText(r.aspect);
    out.width = pixelsFromText(r.width);
    out.height = pixelsFromText(r.height);
    out.bitRate = bitRateFromText(r.bitRate);
    if (out.bitRate.isEmpty()) out.bitRate = bitRateFromText(r.nominalBitRate);
    if (out.bitRate.isEmpty()) out.bitRate = QStringLiteral("0 Kbps");
    out.frameRate = frameRateFromText(r.frameRate);
    return out;
}

QString durationText(double seconds)
{
    if (!(seconds >= 0)) return QString();
    const qint64 ms = qint64(std::llround(seconds * 1000.0));
    const qint64 whole = ms / 1000;
    const qint64 h = whole / 3600, m = (whole % 3600) / 60, s = whole % 60;
    if (h > 0) return QStringLiteral("%1h %2mn %3s").arg(h).arg(m).arg(s);
    if (m > 0) return QStringLiteral("%1mn %2s").arg(m).arg(s);
    return QStringLiteral("%1s %2ms").arg(s).arg(ms % 1000);
}

bool reportFromJson(const QByteArray& json, Report* report)
{
    *report = Report();
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return false;
    const QJsonValue media = doc.object().value(QStringLiteral("media"));
    if (!media.isObject()) return false;
    const QJsonArray tracks = media.toObject().value(QStringLiteral("track")).toArray();

    QJsonObject general, video;
    bool haveGeneral = false, haveVideo = false;
    QString anyDuration;
    for (const QJsonValue& v : tracks) {
        const QJsonObject t = v.toObject();
        const QString type = t.value(QStringLiteral("@type")).toString();
        if (type == QLatin1String("General") && !haveGeneral) { general = t; haveGeneral = true; }
        if (type == QLatin1String("Video") && !haveVideo) { video = t; haveVideo = true; }
        if (anyDuration.isEmpty()) anyDuration = str(t, "Duration");
    }

    QString seconds = str(general, "Duration");
    if (seconds.isEmpty()) seconds = str(video, "Duration");
    if (seconds.isEmpty()) seconds = anyDuration;
    bool ok = false;
    const double secs = seconds.toDouble(&ok);
    if (ok) report->duration = durationText(secs);

    report->format = shown(general, "Format");
    report->aspect = shown(video, "DisplayAspectRatio");
    report->width = shown(video, "Width");
    report->height = shown(video, "Height");
    report->bitRate = str(video, "BitRate_String");
    report->nominalBitRate = str(video, "BitRate_Nominal_String");
    report->frameRate = str(video, "FrameRate_String");
    if (report->frameRate.isEmpty()) report->frameRate = str(video, "FrameRate");
    if (report->frameRate.isEmpty()) report->frameRate = shown(general, "FrameRate");
    return true;
}

QStringList arguments(const QString& movie)
{
    return {QStringLiteral("--Output=JSON"), QStringLiteral("--Full"), QFileInfo(movie).absoluteFilePath()};
}

Result run(const QString& program, const QString& movie, int timeoutMs)
{
    const programs::Result r = programs::run(program, arguments(movie), timeoutMs);
    Report report;
    if (r.started && !r.timedOut) reportFromJson(r.out, &report);
    return readReport(report);
}

} // namespace probe
