/*
 * Turns mediainfo's JSON report into the catalogue's text fields in two stages. reportFromJson
 * takes the first General and Video tracks and copies raw strings into a Report. readReport then
 * normalises each string: the duration becomes hours, minutes and seconds, blanks and units are
 * stripped from sizes, and the bit rate is given in Kbps or Mbps. durationText writes the JSON
 * seconds in the older text style, so durationFromText reads both forms. run combines the stages
 * and prefers the turn found by media::pictureTurn over the report's own Rotation when deciding
 * whether to swap width and height.
 */
#include "import/MediaProbe.h"

#include "platform/Programs.h"
#include "platform/Text.h"
#include "media/Turn.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <cstdio>

namespace probe {
namespace {

QString removeFirst(QString s, const QString& what, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    const int at = int(s.indexOf(what, 0, cs));
    // Only the first occurrence is removed; removeEvery below removes all of them.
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
    // Consecutive blanks give empty pieces, so "1h  30mn" has "" as its second field and "30mn" as
    // its third.
    const QStringList parts = s.split(QLatin1Char(' '));
    return n >= 1 && n <= parts.size() ? parts.at(n - 1) : QString();
}

int wholeValue(const QString& cell) { return int(text::Val(text::trim(cell))); }

// Reads a bit rate in one unit: "1 500 Kbps" -> "1500 Kbps".
QString bitRateIn(QString r, const QStringList& spellings, const QString& unit)
{
    // Only the first colon is removed, then every unit spelling and every blank, and the unit is
    // added back once: ": 1 500 kb/s" gives "1500 Kbps".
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
    // "1 h 30 min" becomes "1h 30min" and then "1h 30mn"; the digit in both patterns keeps words
    // such as "min" inside other text untouched.
    t.replace(spaced, QStringLiteral("\\1\\2"));
    t.replace(minutesWord, QStringLiteral("\\1mn"));

    const QString d = text::trim(removeEvery(t, QStringLiteral(":")));
    QString h, m, s;
    bool row = true;
    // The tests run from the largest unit down because a text with hours also contains "mn" and
    // "s". A text with none of the units, such as an empty one, gives all zeros.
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
    // "Format : MPEG-4" loses its colon and every blank, giving "FormatMPEG-4", and then its first
    // "Format", giving "MPEG-4". A two-word format is joined into one word.
    QString f = removeEvery(removeEvery(t, QStringLiteral(":")), QStringLiteral(" "));
    return text::trim(removeFirst(f, QStringLiteral("Format")));
}

QString aspectFromText(const QString& t)
{
    const QString a = text::trim(removeEvery(removeEvery(t, QStringLiteral(":")), QStringLiteral(" ")));
    static const QStringList plain{QStringLiteral("43"), QStringLiteral("11"), QStringLiteral("21"),
                                   QStringLiteral("31"), QStringLiteral("41")};
    // Only the five listed one-digit pairs get their colon back: "4 : 3" gives "4:3". Any other
    // text is returned with its colons and blanks removed.
    if (plain.contains(a)) return a.left(1) + QLatin1Char(':') + a.mid(1);
    return a;
}

QString pixelsFromText(const QString& t)
{
    const QString p = removeEvery(removeEvery(t, QStringLiteral(":")), QStringLiteral(" "));
    // "1 920 pixels" gives "1920".
    return text::trim(removeFirst(p, QStringLiteral("pixels")));
}

QString bitRateFromText(const QString& r)
{
    // Any other unit, or an empty text, gives "", and readReport then tries the next source.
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
    // The bracketed part is dropped: "25.000 (25/1) FPS" gives "25.000".
    f.remove(fraction);
    return text::trim(removeEvery(f, QStringLiteral(" ")));
}

QString aspectText(double ratio)
{
    // Zero, negative values, NaN and infinity all give "". The negated comparison also catches
    // NaN, which fails every comparison.
    if (!(ratio > 0) || !std::isfinite(ratio)) return QString();
    // mediainfo's names, each for a range of ratios, and its number otherwise: its ratio is a
    // single-precision number printed with three decimals.
    struct Name { double from, to; const char* text; };
    static constexpr Name names[] = {
        {1.23, 1.27, "5:4"},     {1.30, 1.37, "4:3"},      {1.45, 1.55, "3:2"},    {1.55, 1.65, "16:10"},
        {1.65, 1.70, "5:3"},     {1.74, 1.82, "16:9"},     {1.82, 1.88, "1.85:1"}, {2.15, 2.22, "2.2:1"},
        {2.23, 2.30, "2.25:1"},  {2.30, 2.37, "2.35:1"},   {2.37, 2.45, "2.40:1"}};
    // Both sides are compared as float, and each range includes its lower end but not its upper.
    // So 1.7778 falls in 1.74 to 1.82 and gives "16:9", while 1.90 matches no range and gives
    // "1.900".
    const float r = float(ratio);
    for (const Name& n : names)
        if (r >= float(n.from) && r < float(n.to)) return QString::fromLatin1(n.text);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", double(r));
    return QString::fromLatin1(buf);
}

QString sidewaysAspect(const Report& r)
{
    // Square pixels: the ratio of the sides, worked out as mediainfo works it out for a picture
    // stored upright. Otherwise the inverse of mediainfo's own ratio.
    const double w = pixelsFromText(r.width).toDouble(), h = pixelsFromText(r.height).toDouble();
    bool ok = false;
    // With square pixels, a 1440 x 1080 picture shown sideways gives 1080 / 1440 = 0.75, which
    // matches no name and is printed as "0.750".
    if (r.pixelAspect.toDouble(&ok) == 1.0 && ok && w > 0 && h > 0) return aspectText(h / w);
    const double shape = r.aspectValue.toDouble(&ok);
    // With pixels of any other shape, the display ratio is inverted: 1.778 gives about 0.5624,
    // printed as "0.562".
    return ok && shape > 0 ? aspectText(1.0 / shape) : QString();
}

bool rotationSwaps(const QString& rotation)
{
    bool ok = false;
    const double degrees = rotation.toDouble(&ok);
    if (!ok) return false;
    // The angle is rounded to the nearest quarter turn: 90, -90 and 270 swap the sides, while 0
    // and 180 do not. An empty or unparsable text counts as no turn.
    const long quarter = std::lround(degrees / 90.0);
    return quarter % 2 != 0;
}

// When no turn is known from the file, the report's own Rotation field decides.
Result readReport(const Report& r) { return readReport(r, rotationSwaps(r.rotation)); }

Result readReport(const Report& r, bool sideways)
{
    Result out;
    durationFromText(r.duration, &out.hours, &out.minutes, &out.seconds);
    out.format = formatFromText(r.format);
    out.aspect = aspectFromText(sideways ? sidewaysAspect(r) : r.aspect);
    out.width = pixelsFromText(sideways ? r.height : r.width);
    out.height = pixelsFromText(sideways ? r.width : r.height);
    out.bitRate = bitRateFromText(r.bitRate);
    // The bit rate falls back to the nominal rate and then to "0 Kbps", so bitRate is never empty.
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
    // 5430.5 seconds gives "1h 30mn 30s". Under a minute the milliseconds are kept, so 3.25 gives
    // "3s 250ms". A negative value or NaN gives "".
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
    // Only the first General and the first Video track are used. anyDuration keeps the first
    // Duration found on any track, for files whose General and Video tracks have none.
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
    // An unparsable Duration leaves report->duration empty, which durationFromText reads as zero
    // hours, minutes and seconds.
    if (ok) report->duration = durationText(secs);

    report->format = shown(general, "Format");
    report->aspect = shown(video, "DisplayAspectRatio");
    report->width = shown(video, "Width");
    report->height = shown(video, "Height");
    report->aspectValue = str(video, "DisplayAspectRatio");
    report->pixelAspect = str(video, "PixelAspectRatio");
    report->rotation = str(video, "Rotation");
    report->bitRate = str(video, "BitRate_String");
    report->nominalBitRate = str(video, "BitRate_Nominal_String");
    report->frameRate = str(video, "FrameRate_String");
    // The frame rate falls back from the Video track's printed rate to its bare value, and then to
    // the General track.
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
    // A program that did not start or ran past the time limit leaves the report empty, as
    // unparsable JSON does.
    if (r.started && !r.timedOut) reportFromJson(r.out, &report);
    bool found = false;
    // A turn found in the file overrides the report's Rotation; when none is found, readReport
    // takes the turn from the Rotation field.
    const media::Turn turn = media::pictureTurn(movie, &found);
    return found ? readReport(report, turn.swapsSides()) : readReport(report);
}

} // namespace probe
