/*
 * Turns mediainfo's text report into rows of track cells. reportLines splits the report into
 * lines, trackList scans each line for a known stream identifier followed by a matching format
 * line, and rowValue pulls each cell's value out of a line.
 */
#include "tools/shots_audio/TrackList.h"

namespace tracks {

QString rowValue(const QString& line)
{
    const qsizetype first = line.indexOf(QLatin1Char(':'));
    if (first < 0) return {};
    const qsizetype second = line.indexOf(QLatin1Char(':'), first + 1);
    // With no second colon the value runs to the line's end: " 192 (0xC0)" after the first colon
    // becomes "192 (0xC0)" once its first blank is removed.
    QString v = second < 0 ? line.mid(first + 1) : line.mid(first + 1, second - first - 1);
    const qsizetype blank = v.indexOf(QLatin1Char(' '));
    if (blank >= 0) v.remove(blank, 1);
    return v;
}

QList<QStringList> trackList(const QStringList& report)
{
    // Rows past the end count as empty.
    auto row = [&report](qsizetype i) { return i < report.size() ? report.at(i) : QString(); };
    struct Pattern { const char* id; const char* format; const char* third; };
    static const Pattern patterns[] = {{"0xC0", "MPEG Audio", "Layer 2"}, {"0x80", "AC-3", nullptr}, {"0xCF", "AC-3", nullptr}};

    QList<QStringList> list;
    for (qsizetype i = 0; i < report.size(); ++i) {
        for (const Pattern& p : patterns) {
            // A track needs the identifier on line i and the format on line i+1; MPEG audio must
            // also show "Layer 2" three lines down.
            if (!row(i).contains(QLatin1String(p.id)) || !row(i + 1).contains(QLatin1String(p.format))) continue;
            if (p.third && !row(i + 3).contains(QLatin1String(p.third))) continue;
            // Cell 0 is the identifier's value; cells 1 to 3 take the next three lines' values
            // only where those lines contain "Format", else they stay empty.
            QStringList cells{rowValue(row(i)), QString(), QString(), QString()};
            for (int k = 1; k <= 3; ++k)
                if (row(i + k).contains(QLatin1String("Format"))) cells[k] = rowValue(row(i + k));
            list << cells;
            // One row per report line, even if a later pattern would also match.
            break;
        }
    }
    return list;
}

QStringList reportLines(const QString& report)
{
    QString text = report;
    text.remove(QLatin1Char('\r'));
    if (text.isEmpty()) return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    // Without this, a final line end would leave an empty last row.
    if (text.endsWith(QLatin1Char('\n'))) lines.removeLast();
    return lines;
}

} // namespace tracks
