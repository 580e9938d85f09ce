/*
 * Turns the raw output bytes of an external program into a progress percentage and a short list of
 * its other lines. feed() cuts the bytes into lines at CR or LF and keeps an unfinished tail for
 * the next call. line() strips terminal escapes and hands each line to the ProgressParser that
 * makeParser chose for the program's output style; the parser updates its percent from status
 * lines. Lines that are neither status nor usual are kept, the newest eight, and lastLine()
 * returns the newest. parseClock and ratio turn "h:m:s" clocks into seconds, and seconds into a
 * percent.
 */
#include "jobs/StatusText.h"

#include "jobs/Reasons.h"

#include <QRegularExpression>

namespace jobs {

// Reads one to three colon-separated non-negative numbers in base 60, e.g. "00:01:04.08" gives
// (0*60+1)*60+4.08 = 64.08. An empty, negative or non-numeric part, or more than three parts,
// gives -1.
double parseClock(const QString& text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.isEmpty() || parts.size() > 3) return -1;
    double seconds = 0;
    for (const QString& p : parts) {
        bool ok = false;
        const double v = p.toDouble(&ok);
        if (!ok || v < 0) return -1;
        seconds = seconds * 60 + v;
    }
    return seconds;
}

namespace {

// ffmpeg's status line ("frame=  96 fps=0.0 q=2.0 size=  256kB time=00:00:04.08 ...", or "size=" and
// "time=" alone for sound), which it prints once more at the end whatever its options.
bool isFfmpegStatus(const QString& line)
{
    return line.contains(QLatin1String("time=")) && (line.contains(QLatin1String("frame=")) || line.contains(QLatin1String("size=")));
}

double ratio(double done, double total)
{
    // -1 means no percent: an unknown or zero total, or a failed clock. Otherwise e.g. 2 of 8
    // gives 25, clamped so an overshoot reads 100.
    if (total <= 0 || done < 0) return -1;
    return qBound(0.0, done / total * 100.0, 100.0);
}

class FfmpegStatsParser : public ProgressParser {
public:
    // given_ records that the caller supplied a duration, so the input's "Duration:" line never
    // overrides it.
    explicit FfmpegStatsParser(double duration) : duration_(duration), given_(duration > 0) {}
    bool feedLine(const QString& line) override
    {
        static const QRegularExpression dur(QStringLiteral("^\\s*Duration:\\s*([0-9:.]+)"));
        static const QRegularExpression time(QStringLiteral("\\btime=\\s*([0-9:.]+)"));
        // A Duration line that fails to parse leaves duration_ at -1, so later Duration lines are
        // still tried.
        if (!given_ && duration_ <= 0) {
            const auto m = dur.match(line);
            if (m.hasMatch()) {
                duration_ = parseClock(m.captured(1));
                return false;
            }
        }
        if (!isFfmpegStatus(line)) return false;
        const auto m = time.match(line);
        if (m.hasMatch()) {
            // A time that does not match, such as "time=N/A", leaves percent_ unchanged, but the
            // line still counts as status and is swallowed.
            const double p = ratio(parseClock(m.captured(1)), duration_);
            if (p >= 0) percent_ = p;
        }
        return true;
    }
    double percent() const override { return percent_; }
    bool looksLikeStatus(QByteArrayView l) const override { return l.startsWith("frame=") || l.startsWith("size="); }

private:
    double duration_;
    bool given_;
    double percent_ = -1;
};

class FfmpegProgressParser : public ProgressParser {
public:
    explicit FfmpegProgressParser(double duration) : duration_(duration) {}
    bool feedLine(const QString& line) override
    {
        if (line.startsWith(QLatin1String("out_time_us=")) || line.startsWith(QLatin1String("out_time_ms="))) {
            bool ok = false;
            // Both keys are read as microseconds, e.g. out_time_us=4080000 with a duration of 8
            // gives 51.
            const double us = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed().toDouble(&ok);
            if (ok) {
                const double p = ratio(us / 1e6, duration_);
                if (p >= 0) percent_ = p;
            }
            return true;
        }
        // The other key=value lines of the progress report are status lines too ("bitrate= 664.2kbits/s"
        // has blanks after its "=").
        static const QRegularExpression kv(QStringLiteral("^[a-z_0-9]+=\\s*\\S*$"));
        // "progress=continue" also matches here, so every line of the report is swallowed rather
        // than kept as a reason.
        return kv.match(line).hasMatch();
    }
    double percent() const override { return percent_; }
    bool looksLikeStatus(QByteArrayView l) const override { return l.startsWith("out_time_us=") || l.startsWith("out_time_ms="); }

private:
    double duration_;
    double percent_ = -1;
};

class MplayerDecodeParser : public ProgressParser {
public:
    explicit MplayerDecodeParser(double duration) : duration_(duration) {}
    bool feedLine(const QString& line) override
    {
        static const QRegularExpression a(QStringLiteral("^\\s*A:\\s*(-?[0-9.]+)"));
        static const QRegularExpression of(QStringLiteral("\\)\\s+of\\s+([0-9.]+)"));
        const auto m = a.match(line);
        if (!m.hasMatch()) return false;
        double total = duration_;
        const auto t = of.match(line);
        // The total printed on the line wins over the constructor's duration. One that fails to
        // parse gives 0, and ratio then leaves percent_ as it was.
        if (t.hasMatch()) total = t.captured(1).toDouble();
        const double p = ratio(m.captured(1).toDouble(), total);
        if (p >= 0) percent_ = p;
        return true;
    }
    double percent() const override { return percent_; }
    bool looksLikeStatus(QByteArrayView l) const override { return l.startsWith("A:"); }

private:
    double duration_;
    double percent_ = -1;
};

class MkvmergeParser : public ProgressParser {
public:
    bool feedLine(const QString& line) override
    {
        static const QRegularExpression re(QStringLiteral("^\\s*progress:\\s*(\\d+)%"), QRegularExpression::CaseInsensitiveOption);
        const auto m = re.match(line);
        if (!m.hasMatch()) return false;
        // Only the capped integer is taken, e.g. "progress: 42%" gives 42.
        percent_ = qMin(m.captured(1).toDouble(), 100.0);
        return true;
    }
    double percent() const override { return percent_; }
    bool looksLikeStatus(QByteArrayView l) const override { return l.startsWith("Progress:"); }

private:
    double percent_ = -1;
};

class NoParser : public ProgressParser {
public:
    bool feedLine(const QString&) override { return false; }
    double percent() const override { return -1; }
};

} // namespace

std::unique_ptr<ProgressParser> makeParser(ProgressKind kind, double duration)
{
    switch (kind) {
    case ProgressKind::FfmpegStats: return std::make_unique<FfmpegStatsParser>(duration);
    case ProgressKind::FfmpegProgress: return std::make_unique<FfmpegProgressParser>(duration);
    case ProgressKind::MplayerDecode: return std::make_unique<MplayerDecodeParser>(duration);
    case ProgressKind::Mkvmerge: return std::make_unique<MkvmergeParser>();
    case ProgressKind::None: break;
    }
    // ProgressKind::None, and any kind the switch does not name, fall back to a parser that never
    // reports a percent.
    return std::make_unique<NoParser>();
}

StatusText::StatusText(std::unique_ptr<ProgressParser> parser)
    : parser_(parser ? std::move(parser) : std::make_unique<NoParser>())
{
}

void StatusText::feed(const QByteArray& bytes)
{
    carry_ += bytes;
    int start = 0;
    QByteArrayView newestStatus;
    for (int i = 0; i < carry_.size(); ++i) {
        const char c = carry_.at(i);
        if (c == '\r' || c == '\n') {
            QByteArrayView segment(carry_.constData() + start, i - start);
            QByteArrayView trimmed = segment;
            while (!trimmed.isEmpty() && trimmed.front() == ' ') trimmed = trimmed.sliced(1);
            // Of several status segments in one chunk, only the newest reaches line(), after the
            // chunk's other lines. For example, "frame=1\rframe=2\rerr\n" yields "err", then
            // "frame=2".
            if (parser_->looksLikeStatus(trimmed))
                newestStatus = segment;
            else
                line(QString::fromLocal8Bit(segment));
            start = i + 1;
        }
    }
    // newestStatus points into carry_, so it must be used before the remove below shifts the
    // buffer.
    if (!newestStatus.isNull()) line(QString::fromLocal8Bit(newestStatus));
    carry_.remove(0, start);
    // An unfinished segment longer than this is no status line: keep only its end.
    constexpr int kCarry = 4096;
    if (carry_.size() > kCarry) carry_ = carry_.right(kCarry);
}

double StatusText::percent() const { return parser_->percent(); }

QString StatusText::lastLine() const { return others_.isEmpty() ? QString() : others_.last(); }

void StatusText::line(const QString& raw)
{
    static const QRegularExpression esc(QStringLiteral("\\x1b\\[[0-9;?]*[A-Za-z]"));
    QString text = raw;
    // Removes CSI sequences such as "\x1b[2K". The regex runs only when an ESC is present.
    if (text.contains(QChar(0x1b))) text.remove(esc);
    // The bar reads the program's status lines; whether a line may be a reason is the one rule of
    // every program's usual lines, whatever the parser.
    if (parser_->feedLine(text) || isUsualLine(text)) return;
    text = text.trimmed();
    others_ << text;
    while (others_.size() > 8) others_.removeFirst();
}

} // namespace jobs
