#pragma once
// The audio tracks of an MPEG movie, read from mediainfo's text report: MPEG audio layer 2
// ("0xC0") and AC-3 ("0x80", "0xCF"), each with its identifier and up to three format lines.
#include <QList>
#include <QString>
#include <QStringList>

namespace tracks {

// The text between a line's first and second ":" with its first blank removed ("" without ":").
QString rowValue(const QString& line);

// One row of four cells per recognised track, in the report's order.
QList<QStringList> trackList(const QStringList& report);

// The report's lines, in order, one per row (line ends LF or CRLF; no row for the final line end).
QStringList reportLines(const QString& report);

} // namespace tracks
