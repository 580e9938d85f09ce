#include "support/Playback.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

namespace testsupport {

namespace {

constexpr double kFlashLength = 0.11;   // three pictures at 25 a second
constexpr double kBeepLength = 0.12;
constexpr int kRate = 48000;
constexpr int kNumberBits = 10;   // a picture's number: up to 1,023

// The ffmpeg expression that is 1 within the beeps (or flashes) of `length` moved by `shift` seconds.
QString within(double shift, double length)
{
    QStringList terms;
    for (double m : beepMoments())
        terms << QStringLiteral("between(t,%1,%2)").arg(m + shift, 0, 'f', 3).arg(m + shift + length, 0, 'f', 3);
    return terms.join(QLatin1Char('+'));
}

bool run(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    const bool ended = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (out) *out = p.readAllStandardOutput();
    return ended;
}

// The rows a metadata filter printed: each frame's time and the value it printed for it.
QList<std::pair<double, double>> printed(const QString& file)
{
    QList<std::pair<double, double>> rows;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return rows;
    static const QRegularExpression frame(QStringLiteral("^frame:\\d+\\s+pts:\\S+\\s+pts_time:(\\S+)"));
    double at = 0;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const auto m = frame.match(line);
        if (m.hasMatch()) {
            at = m.captured(1).toDouble();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        bool ok = false;
        const double v = line.mid(eq + 1).toDouble(&ok);
        rows.append({at, ok ? v : -1000.0});   // "-inf": silence
    }
    return rows;
}

// Where the value rises above `threshold` after being at or below it.
QList<double> onsets(const QList<std::pair<double, double>>& rows, double threshold)
{
    QList<double> found;
    bool on = false;
    for (const auto& [at, v] : rows) {
        if (v > threshold && !on) found << at;
        on = v > threshold;
    }
    return found;
}

// The power at `tone` Hz in a block of samples (Goertzel), as a share of the block's whole power
// it is summed over.
double powerAt(const qint16* x, int n, double tone)
{
    const double w = 2 * M_PI * tone / kRate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (int i = 0; i < n; ++i) {
        const double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - c * s1 * s2) * 2 / n;
}

} // namespace

const QList<double>& beepMoments()
{
    static const QList<double> m{0.52, 1.32, 2.24, 3.04};
    return m;
}

bool makeBeepMovie(const QString& path, const QStringList& codecArgs, double soundEarly, int tracks, double lead, const QString& size,
                   double seconds, const QString& rate)
{
    seconds += lead;
    QString picture = QStringLiteral("color=c=black:s=%1:r=%4:d=%2,drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='%3'")
                          .arg(size).arg(seconds, 0, 'f', 3).arg(within(lead, kFlashLength), rate);
    // Other than at 25 a second, the pictures start `soundEarly` after the sound exactly, not at the
    // nearest whole picture: half a picture's offset is kept (a container that counts in pictures, AVI,
    // is not made at those rates).
    // (MPEG-2's encoder takes no finer clock than its rate.)
    const bool exact = rate != QLatin1String("25") && soundEarly != 0 && !codecArgs.contains(QLatin1String("mpeg2video"));
    // The picture's number, over a black band.
    picture += QStringLiteral(",drawbox=x=0:y=ih*4/5:w=iw:h=ih/5:color=black:t=fill");
    for (int bit = 0; bit < kNumberBits; ++bit)
        picture += QStringLiteral(",drawbox=x=iw*%1/%2:y=ih*4/5:w=iw/%2:h=ih/5:color=white:t=fill:enable='mod(floor(n/%3),2)'")
                       .arg(bit).arg(kNumberBits).arg(1 << bit);
    if (exact) picture += QStringLiteral(",settb=1/90000");
    // The sound's own clock starts `soundEarly` before the pictures': its beeps lie that much later on it.
    auto sound = [&](double tone) {
        return QStringLiteral("aevalsrc='0.5*sin(2*PI*%1*t)*(%2)':s=%3:d=%4")
            .arg(tone)
            .arg(within(lead + soundEarly, kBeepLength))
            .arg(kRate)
            .arg(seconds + soundEarly, 0, 'f', 3);
    };
    const QString late = QString::number(std::fabs(soundEarly), 'f', exact ? 6 : 3);
    QStringList args{"-loglevel", "error", "-y"};
    if (soundEarly > 0) args << "-itsoffset" << late;
    args << "-f" << "lavfi" << "-i" << picture;
    for (int t = 0; t < tracks; ++t) {
        if (soundEarly < 0) args << "-itsoffset" << late;
        args << "-f" << "lavfi" << "-i" << sound(t == 0 ? kBeepTone : kSecondTone);
    }
    args << "-map" << "0:v";
    for (int t = 0; t < tracks; ++t) args << "-map" << QStringLiteral("%1:a").arg(t + 1);
    if (tracks > 1) args << "-ac:a:1" << "6";
    // The pictures keep their times (ffmpeg would fill the stretch before them with copies).
    args << "-fps_mode:v" << "passthrough";
    if (exact) args << "-enc_time_base:v" << "1:90000";
    return run(QStringLiteral("ffmpeg"), args + codecArgs);
}

QList<double> Played::beepsAfterFlashes() const
{
    QList<double> d;
    for (qsizetype i = 0; i < std::min(flashes.size(), beeps.size()); ++i) d << beeps.at(i) - flashes.at(i);
    return d;
}

Played playedBack(const QString& path, int soundTrack, double tone)
{
    Played p;
    QByteArray kinds;
    if (!run(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "stream=codec_type:stream_disposition=attached_pic", "-of",
                                         "csv=p=0", path},
             &kinds))
        return p;
    bool picture = false;
    int sounds = 0;
    for (const QByteArray& l : kinds.split('\n')) {
        if (l.startsWith("video") && !l.endsWith(",1")) picture = true;
        if (l.startsWith("audio")) ++sounds;
    }
    const bool sound = soundTrack < sounds;
    QByteArray rate;
    if (sound && run(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", QStringLiteral("a:%1").arg(soundTrack), "-show_entries",
                                                 "stream=sample_rate", "-of", "csv=p=0", path},
                     &rate))
        p.sampleRate = rate.trimmed().toInt();
    // The filters' files are named in the filter graph: a folder whose name needs no escaping there.
    QTemporaryDir work(QStringLiteral("/tmp/played-XXXXXX"));
    const QString v = work.filePath(QStringLiteral("v.txt")), a = work.filePath(QStringLiteral("a.txt")),
                  s = work.filePath(QStringLiteral("s.raw")), n = work.filePath(QStringLiteral("n.raw"));
    QStringList graph, outputs;
    if (picture) {
        // Each picture's brightness, and its number's blocks, each averaged to one grey value.
        graph << QStringLiteral("[0:V:0]signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=%1,split[v][m];"
                                "[m]crop=iw:ih/5:0:ih*4/5,scale=%2:1:flags=area,format=gray[n]")
                     .arg(v)
                     .arg(kNumberBits);
        outputs << "-map" << "[v]" << "-f" << "null" << "-" << "-map" << "[n]" << "-fps_mode" << "passthrough" << "-f" << "rawvideo" << n;
    }
    if (sound) {
        // Both streams are decoded in one run, so that ffmpeg lays them on one time line.
        graph << QStringLiteral("[0:a:%1]asplit[a][b];[a]asetnsamples=n=48:p=0,astats=metadata=1:reset=1,"
                                "ametadata=print:key=lavfi.astats.Overall.RMS_level:file=%2,anullsink;"
                                "[b]aresample=%3,aformat=sample_fmts=s16:channel_layouts=mono[s]")
                     .arg(soundTrack)
                     .arg(a)
                     .arg(kRate);
        outputs << "-map" << "[s]" << "-f" << "s16le" << s;
    }
    if (graph.isEmpty()) return p;
    if (!run(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-nostdin", "-i", path, "-filter_complex", graph.join(';')} + outputs))
        return p;
    p.read = true;
    if (picture) {
        const auto rows = printed(v);
        p.pictures = int(rows.size());
        if (!rows.isEmpty()) {
            p.pictureStart = rows.first().first;
            p.pictureEnd = rows.last().first;
        }
        p.flashes = onsets(rows, 128);
        QFile blocks(n);
        blocks.open(QIODevice::ReadOnly);
        const QByteArray grey = blocks.readAll();
        for (qsizetype at = 0; at + kNumberBits <= grey.size(); at += kNumberBits) {
            int number = 0;
            for (int bit = 0; bit < kNumberBits; ++bit)
                if (uchar(grey.at(at + bit)) > 128) number |= 1 << bit;
            p.numbers << number;
        }
    }
    if (sound) {
        const auto rows = printed(a);
        if (!rows.isEmpty()) {
            p.soundStart = rows.first().first;
            p.soundEnd = rows.last().first + 48.0 / kRate;
        }
        p.beeps = onsets(rows, -30);
        QFile raw(s);
        raw.open(QIODevice::ReadOnly);
        const QByteArray bytes = raw.readAll();
        const auto* x = reinterpret_cast<const qint16*>(bytes.constData());
        const int n = int(bytes.size() / 2), block = kRate / 40;
        double atTone = 0, all = 0;
        for (int i = 0; i + block <= n; i += block) {
            atTone += powerAt(x + i, block, tone);
            for (int k = i; k < i + block; ++k) all += double(x[k]) * x[k];
        }
        p.toneShare = all > 0 ? atTone / all : 0;
    }
    return p;
}

qint64 pictureBytes(const QString& path)
{
    QByteArray sizes;
    if (!run(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "V:0", "-show_entries", "packet=size", "-of", "csv=p=0", path}, &sizes))
        return -1;
    qint64 bytes = 0;
    for (const QByteArray& l : sizes.split('\n')) bytes += l.trimmed().toLongLong();
    return bytes;
}

} // namespace testsupport
