#include "support/Decoding.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace testsupport {

bool ffmpeg(const QStringList& args, QByteArray* out)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error"} + args);
    const bool ended = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (out) *out = p.readAllStandardOutput();
    return ended;
}

Decoded decoded(const QString& path)
{
    Decoded d;
    QByteArray out;
    ffmpeg({"-copyts", "-i", path, "-map", "0:v:0", "-map", "0:a:0?", "-vsync", "passthrough", "-enc_time_base", "-1",
            "-c:a", "pcm_s16le", "-ac", "1", "-ar", "48000", "-f", "framemd5", "-"},
           &out);
    qint64 soundBytes = 0, latest = 0;
    for (const QByteArray& line : out.split('\n')) {
        if (line.startsWith("#tb 0:")) {
            const QList<QByteArray> tb = line.mid(6).trimmed().split('/');
            d.num = tb.value(0).toLongLong();
            d.den = tb.value(1).toLongLong();
        }
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QList<QByteArray> f = line.split(',');
        if (f.size() < 6) continue;
        if (f[0].trimmed() == "1") {
            soundBytes += f[4].trimmed().toLongLong();
        } else if (f[0].trimmed() == "0") {
            d.at << f[2].trimmed().toLongLong();
            if (d.at.size() == 1 || d.at.last() >= latest) {   // the last one shown so far
                latest = d.at.last();
                d.end = latest + f[3].trimmed().toLongLong();
            }
            d.md5.push_back(f[5].trimmed().toStdString());
        }
    }
    d.sound = double(soundBytes) / 2.0 / 48000.0;
    return d;
}

namespace {
quint64 bigEndian(const QByteArray& b, qsizetype at, int bytes)
{
    quint64 v = 0;
    for (int k = 0; k < bytes && at + k < b.size(); ++k) v = (v << 8) | quint8(b[at + k]);
    return v;
}

// The boxes inside [from, to) of a MOV or MP4 file: each one's type and where its contents lie.
struct Box {
    QByteArray type;
    qsizetype begin, end;
};
QList<Box> boxes(const QByteArray& b, qsizetype from, qsizetype to)
{
    QList<Box> found;
    while (from + 8 <= to) {
        quint64 size = bigEndian(b, from, 4);
        qsizetype header = 8;
        if (size == 1) {
            size = bigEndian(b, from + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(to - from);
        }
        if (size < quint64(header) || from + qsizetype(size) > to) break;
        found.push_back({b.mid(from + 4, 4), from + header, from + qsizetype(size)});
        from += qsizetype(size);
    }
    return found;
}

// Where the first picture and the first sound track of a MOV or MP4 file end as their edit lists say
// (FFmpeg's readers give a track's length from its samples instead): the edits' durations added up, in
// seconds; -1 where there is no such track or edit list. *empty: how long the picture's edit list shows
// nothing before its first picture; *scale: the movie time scale the edits are written in.
void editListEnds(const QString& path, double* picture, double* sound, double* empty, qint64* scale)
{
    *picture = *sound = -1;
    *empty = 0;
    *scale = 0;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return;
    static const QList<QByteArray> first{"ftyp", "moov", "mdat", "wide", "free", "skip"};
    if (!first.contains(f.peek(8).mid(4))) return;   // no MOV or MP4 file
    const QByteArray b = f.readAll();
    for (const Box& moov : boxes(b, 0, b.size())) {
        if (moov.type != "moov") continue;
        double units = 0;
        for (const Box& box : boxes(b, moov.begin, moov.end))
            if (box.type == "mvhd") units = double(bigEndian(b, box.begin + (b[box.begin] == 1 ? 20 : 12), 4));
        if (units > 0) *scale = qint64(units);
        for (const Box& trak : boxes(b, moov.begin, moov.end)) {
            if (trak.type != "trak" || units <= 0) continue;
            QByteArray handler;
            double end = -1, blank = 0;
            for (const Box& in : boxes(b, trak.begin, trak.end)) {
                if (in.type == "mdia")
                    for (const Box& m : boxes(b, in.begin, in.end))
                        if (m.type == "hdlr") handler = b.mid(m.begin + 8, 4);
                if (in.type == "edts")
                    for (const Box& e : boxes(b, in.begin, in.end)) {
                        if (e.type != "elst") continue;
                        const bool wide = b[e.begin] == 1;
                        const quint64 entries = bigEndian(b, e.begin + 4, 4);
                        end = 0;
                        bool leading = true;   // still among the empty edits at the start
                        for (quint64 k = 0; k < entries; ++k) {
                            const qsizetype at = e.begin + 8 + qsizetype(k) * (wide ? 20 : 12);
                            const double lasts = double(bigEndian(b, at, wide ? 8 : 4)) / units;
                            const quint64 media = bigEndian(b, at + (wide ? 8 : 4), wide ? 8 : 4);
                            leading = leading && media == (wide ? ~quint64(0) : quint64(0xFFFFFFFFu));
                            if (leading) blank += lasts;
                            end += lasts;
                        }
                    }
            }
            if (handler == "vide" && *picture < 0) {
                *picture = end;
                *empty = end >= 0 ? blank : 0;
            }
            if (handler == "soun" && *sound < 0) *sound = end;
        }
    }
}
} // namespace

Probed probed(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "stream=codec_type,start_time,duration,time_base,sample_rate",
                                        "-of", "compact=p=0", path});
    p.waitForFinished(30000);
    Probed r;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        QMap<QByteArray, QByteArray> f;
        for (const QByteArray& kv : line.trimmed().split('|')) f[kv.left(kv.indexOf('='))] = kv.mid(kv.indexOf('=') + 1);
        if (f.value("codec_type") == "video" && !r.picture) {
            r.picture = true;
            r.pictureStart = f.value("start_time").toDouble();
            r.pictureEnd = r.pictureStart + f.value("duration").toDouble();
            const QList<QByteArray> tb = f.value("time_base").split('/');
            r.num = tb.value(0).toLongLong();
            r.den = tb.value(1).toLongLong();
        } else if (f.value("codec_type") == "audio" && !r.sound) {
            r.sound = true;
            r.soundStart = f.value("start_time").toDouble();
            r.soundEnd = r.soundStart + f.value("duration").toDouble();
            r.rate = f.value("sample_rate").toInt();
        }
    }
    editListEnds(path, &r.pictureEditEnd, &r.soundEditEnd, &r.pictureEmpty, &r.scale);
    return r;
}

std::vector<qint16> samples(const QString& path)
{
    QByteArray out;
    ffmpeg({"-i", path, "-map", "0:a:0", "-f", "s16le", "-ac", "1", "-"}, &out);
    std::vector<qint16> s(size_t(out.size()) / 2);
    std::memcpy(s.data(), out.constData(), s.size() * 2);
    return s;
}

double clipStart(const Decoded& movie, double origin, double seconds, int i)
{
    const double cut = origin + seconds * (i - 1);
    if (i <= 1 || cut <= origin) return origin;
    double start = HUGE_VAL;   // past the last picture's start: no clip starts there
    for (const qint64 at : movie.at) {
        const double shown = double(at) * double(movie.num) / double(movie.den);
        if (shown >= cut - 1e-7) start = std::min(start, shown);
    }
    return start;
}

void expectPicturesSplit(const QString& film, const QStringList& clips, double seconds, double origin)
{
    const Decoded whole = decoded(film);
    const Probed movie = probed(film);
    std::vector<std::string> all;
    for (int i = 1; i <= clips.size(); ++i) {
        const double from = clipStart(whole, origin, seconds, i);
        const double to = i == clips.size() ? HUGE_VAL : clipStart(whole, origin, seconds, i + 1);
        std::vector<std::string> expected;
        for (int k = 0; k < whole.at.size(); ++k) {
            const double at = double(whole.at[k]) * double(whole.num) / double(whole.den);
            if (at >= from - 1e-6 && at < to - 1e-6) expected.push_back(whole.md5[size_t(k)]);
        }
        const Decoded part = decoded(clips[i - 1]);
        EXPECT_EQ(part.md5, expected) << "clip " << i;
        EXPECT_FALSE(part.md5.empty()) << "clip " << i;
        all.insert(all.end(), part.md5.begin(), part.md5.end());
        const Probed clip = probed(clips[i - 1]);
        const double tick = clip.scale > 0 ? 1.0 / double(clip.scale) : 0;
        // The clip stops showing its last picture where the next clip starts: at the next clip's
        // first picture, on the clip's clock (from its start; the first clip's from the earlier of
        // its picture and its sound).
        if (i == clips.size() || expected.empty() || !std::isfinite(to) || clip.pictureEditEnd < 0) continue;
        const double zero = i > 1 ? from : movie.sound ? std::min(movie.pictureStart, movie.soundStart) : movie.pictureStart;
        EXPECT_NEAR(clip.pictureEditEnd, to - zero, tick + 1e-6) << "clip " << i;
    }
    EXPECT_EQ(all, whole.md5);
    expectTimeLineShownOnce(whole, clips);
}

void expectTimeLineShownOnce(const Decoded& movie, const QStringList& clips)
{
    double shown = 0, rounding = 1e-6;   // what the clips' picture edits show, all together, and their rounding
    for (int i = 1; i <= clips.size(); ++i) {
        const Probed clip = probed(clips[i - 1]);
        EXPECT_TRUE(clip.pictureEditEnd >= 0 && clip.scale > 0) << "clip " << i << " has no picture edit list";
        if (clip.pictureEditEnd < 0 || clip.scale <= 0) return;
        shown += clip.pictureEditEnd - clip.pictureEmpty;
        rounding += 1.0 / double(clip.scale);
    }
    if (movie.at.isEmpty()) return;
    const qint64 first = *std::min_element(movie.at.begin(), movie.at.end());
    const double line = double(movie.end - first) * double(movie.num) / double(movie.den);
    EXPECT_NEAR(shown, line, rounding) << "the clips' picture edits, all together";
}

std::vector<qint16> expectSoundSplit(const QString& film, const QStringList& clips, double seconds, double origin, int frame,
                                     int units)
{
    std::vector<qint16> played;
    const Probed movie = probed(film);
    EXPECT_TRUE(movie.sound);
    if (!movie.sound) return played;
    const std::vector<qint16> whole = samples(film);
    const double rate = movie.rate;
    const double soundEnd = movie.soundStart + double(whole.size()) / rate;
    const Decoded pictures = decoded(film);
    double total = 0;   // samples the clips play
    for (int i = 1; i <= clips.size(); ++i) {
        SCOPED_TRACE("clip " + std::to_string(i));
        const double zero = i == 1 ? std::min(origin, movie.soundStart) : clipStart(pictures, origin, seconds, i);
        const double end = i == clips.size() ? soundEnd : clipStart(pictures, origin, seconds, i + 1);
        const Probed clip = probed(clips[i - 1]);
        if (end <= movie.soundStart + 0.001 || zero >= soundEnd - double(frame) / rate) {
            EXPECT_FALSE(clip.sound);   // the stretch holds none of the sound (its last frame's padding aside)
            continue;
        }
        EXPECT_TRUE(clip.sound);
        if (!clip.sound) continue;
        // A late start is an empty edit, written in the clip's time scale (the picture's).
        EXPECT_NEAR(clip.soundStart, std::max(0.0, movie.soundStart - zero), 1e-4);
        const std::vector<qint16> part = samples(clips[i - 1]);
        const qint64 at = std::llround(std::max(0.0, zero - movie.soundStart) * rate);
        int worst = 0;
        for (size_t k = 0; k < std::min<size_t>(part.size(), 4096) && size_t(at) + k < whole.size(); ++k)
            worst = std::max(worst, std::abs(int(part[k]) - int(whole[size_t(at) + k])));
        EXPECT_LE(worst, units);
        const double stretch = (std::min(end, soundEnd) - std::max(zero, movie.soundStart)) * rate;
        EXPECT_GE(double(part.size()), stretch - frame);
        EXPECT_LE(double(part.size()), stretch + frame);
        // The edit list ends the clip's sound where the next clip starts, where its pictures end
        // (within a sample and the rounding to the clip's time scale), unless the movie's sound ends first.
        const double playsTo = clip.soundEditEnd >= 0 ? clip.soundEditEnd : clip.soundEnd;
        if (i < clips.size() && end < soundEnd && clip.soundEditEnd >= 0) {
            const double within = 1.0 / rate + (clip.scale > 0 ? 1.0 / double(clip.scale) : 0) + 1e-6;
            EXPECT_NEAR(clip.soundEditEnd, end - zero, within);
            if (clip.pictureEditEnd >= 0) EXPECT_NEAR(clip.soundEditEnd, clip.pictureEditEnd, within) << "the sound's edit list against the picture's";
        }
        const double plays = std::min(double(part.size()), std::round((playsTo - clip.soundStart) * rate));
        total += plays;
        // Up to where the next clip's sound starts (the movie's end for the last).
        const size_t next = i == clips.size() ? whole.size() : size_t(std::llround(std::max(0.0, end - movie.soundStart) * rate));
        played.insert(played.end(), part.begin(), part.begin() + qsizetype(std::min(part.size(), next - std::min(next, size_t(at)))));
    }
    EXPECT_NEAR(total, double(whole.size()), frame) << "the clips' sound, all together";
    return played;
}

} // namespace testsupport
