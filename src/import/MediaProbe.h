#pragma once
// The media probe: one run of mediainfo over a movie, read into the facts the catalogue stores.
//
// mediainfo is asked once for its whole report as JSON (--Output=JSON --Full). From that report we
// take, for each fact, the text mediainfo itself prints on the fact's line ("16:9", "1 920 pixels",
// "1 500 kb/s", "25.000 FPS"); those value texts then go through the text rules below, which turn
// them into the stored forms:
//
//   duration   "1h 30mn 12s" -> 1, 30, 12;  "45mn 12s" -> 0, 45, 12;  "23s 456ms" -> 0, 0, 23;
//              nothing -> 0, 0, 0. (Debian's "1 h 30 min" / "3 s 0 ms" spelling reads the same.)
//   format     every ":" and blank removed, then the first "Format":  "MPEG-4", "MPEG-PS"
//   aspect     every ":" and blank removed; "43" "11" "21" "31" "41" become "4:3" "1:1" "2:1" "3:1"
//              "4:1"; anything else stays as it is ("16:9" is stored as "169")
//   width,     every ":" and blank removed, then the first "pixels": "1 920 pixels" -> "1920"
//   height
//   bit rate   "1 500 Kbps" -> "1500 Kbps", "2.5 Mbps" -> "2.5 Mbps" (mediainfo now prints "kb/s" and
//              "Mb/s": read the same); no unit -> the nominal bit rate by the same rule; else "0 Kbps"
//   frame rate the first ":" and the first "fps" removed, then every blank: "25.000 fps" -> "25.000";
//              mediainfo's added exact fraction "(24000/1001)" is dropped
//
// A picture that players show turned a quarter (a phone's portrait movie, stored lying on its side,
// its track's matrix saying how to turn it) is described as it is shown: its width and height
// swapped, and its aspect the inverse ratio, written as mediainfo writes the aspect of a picture
// stored that way ("0.750" for a 320 x 240 picture turned 90 degrees, "0.562" for 16:9, which
// mediainfo writes with three decimals; a 240 x 320 picture turned gives "4:3"). mediainfo
// reports the stored size and aspect and the turn beside them; the turn is taken from the movie
// layer (media::pictureTurn, the one reading of the matrix), mediainfo's "Rotation" only for a
// file the libraries cannot open.
//
// Which line a fact comes from: the duration and the format of the whole file (the General part of
// the report), everything else from the first video track (the frame rate of the whole file when the
// video track has none). The duration is written out whole from mediainfo's number of seconds, since
// mediainfo's own text leaves out the seconds of movies longer than an hour.
#include <QByteArray>
#include <QString>

namespace probe {

// The value text of each fact's report line (what follows "Label : ").
struct Report {
    QString duration, format, aspect, width, height, bitRate, nominalBitRate, frameRate;
    // Plain numbers of the video track: its aspect ("1.333"), its pixels' aspect ("1.000") and the
    // turn mediainfo read ("90.000", degrees clockwise).
    QString aspectValue, pixelAspect, rotation;
};

// The probe result, in the forms the catalogue stores.
struct Result {
    int hours = 0, minutes = 0, seconds = 0;
    QString format, aspect, width, height, bitRate = QStringLiteral("0 Kbps"), frameRate;
};

// The text rules.
void durationFromText(const QString& text, int* hours, int* minutes, int* seconds);
QString formatFromText(const QString& text);
QString aspectFromText(const QString& text);
QString pixelsFromText(const QString& text);
QString bitRateFromText(const QString& text);   // "" when the text has no unit
QString frameRateFromText(const QString& text);
// The report read as stored; `sideways`: the picture is shown turned a quarter (90 or 270 degrees).
// Without it, the turn mediainfo reports decides.
Result readReport(const Report& report, bool sideways);
Result readReport(const Report& report);

// The aspect text mediainfo gives a picture of this width-to-height ratio: the usual names of
// common shapes ("4:3", "16:9", "1.85:1"), else the number with three decimals ("0.750").
QString aspectText(double ratio);
// The aspect line's text for the report's picture turned a quarter; "" when the report has none.
QString sidewaysAspect(const Report& report);
// Whether mediainfo's "Rotation" turns the picture a quarter.
bool rotationSwaps(const QString& rotation);

// A duration in seconds written as mediainfo's classic text ("1h 30mn 12s", "23s 456ms").
QString durationText(double seconds);

// The report lines of mediainfo's JSON report; false when it is no such report.
bool reportFromJson(const QByteArray& json, Report* report);

// The mediainfo arguments for one movie.
QStringList arguments(const QString& movie);

// Runs mediainfo (a path or a name) once over the movie and reads its report. A run that fails or
// finds nothing gives the empty result (0, 0, 0, empty texts, "0 Kbps"), as the import expects.
Result run(const QString& program, const QString& movie, int timeoutMs = 60000);

} // namespace probe
