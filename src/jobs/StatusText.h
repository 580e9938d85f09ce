#pragma once
// Reading what a media program prints while it works.
//
// The programs end their status lines with CR (mplayer adds ESC[J), other lines with LF, and a read
// can stop anywhere. StatusText splits the bytes at CR or LF, hands complete segments to a parser
// and keeps a short carry (at most 4 KB) of the unfinished one; it remembers the last few lines
// that may say why the program failed, for a failure message: none of the programs' usual lines
// (jobs::isUsualLine, Reasons.h: their status lines, totals, banners and what every good run
// prints), one rule whatever the parser. Each parser reads one program's status lines; the bar
// shows the percentage of the newest one.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <memory>

namespace jobs {

class ProgressParser {
public:
    virtual ~ProgressParser() = default;
    // One complete line (without CR/LF, ESC sequences removed). True when it was a status line.
    virtual bool feedLine(const QString& line) = 0;
    // The newest percentage read, 0..100, or -1 while none.
    virtual double percent() const = 0;
    // A cheap look at the raw bytes of a line (leading blanks skipped): true when it is surely a
    // status line. Of a run of such lines only the newest is read; a program can print thousands a
    // second.
    virtual bool looksLikeStatus(QByteArrayView) const { return false; }
};

enum class ProgressKind {
    None,            // nothing to read (busy bar, or a bar driven from elsewhere)
    FfmpegStats,     // "frame= ... time=00:00:04.08 ..." against "Duration: 00:01:00.02" (or a given duration)
    FfmpegProgress,  // "-progress pipe:1": "out_time_us=N" against a given duration
    MplayerDecode,   // "A:   5.9 V: ..." or "A:   6.0 (06.0) of 6.0 (06.0)" against "of T" or a given duration
    Mkvmerge,        // "Progress: 10%"
};
// duration: the movie's length in seconds where the program's own lines do not give it (0: unknown).
std::unique_ptr<ProgressParser> makeParser(ProgressKind kind, double duration = 0);

class StatusText {
public:
    explicit StatusText(std::unique_ptr<ProgressParser> parser = nullptr);
    void feed(const QByteArray& bytes);
    double percent() const;                 // the parser's newest, -1 while none
    // The newest line that may say why the program failed ("" when none): non-empty and none of
    // the programs' usual lines.
    QString lastLine() const;
    QStringList lastLines() const { return others_; }   // the last few, oldest first

private:
    void line(const QString& text);
    std::unique_ptr<ProgressParser> parser_;
    QByteArray carry_;
    QStringList others_;
};

// "00:01:00.02" or "1:00.5" or "60" as seconds; negative when no time.
double parseClock(const QString& text);

} // namespace jobs
