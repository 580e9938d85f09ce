#include "support/Decoding.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <numeric>
#include <set>

#include <sys/stat.h>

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

quint64 bigEndian(const QByteArray& b, qsizetype at, int bytes)
{
    quint64 v = 0;
    for (int k = 0; k < bytes && at + k < b.size(); ++k) v = (v << 8) | quint8(b[at + k]);
    return v;
}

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

namespace {
// An answer about a file, kept while the file is the same (same entry, size and times): a file
// written again gets asked again. Any thread may ask (readAhead() asks on several at once).
template <class T>
const T& remembered(const QString& path, T (*read)(const QString&))
{
    static std::mutex guard;
    static std::map<std::string, T> kept;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        thread_local T none;
        none = read(path);
        return none;
    }
    const std::string key = path.toStdString() + '|' + std::to_string(st.st_dev) + '|' + std::to_string(st.st_ino) + '|'
                            + std::to_string(st.st_size) + '|' + std::to_string(st.st_mtim.tv_sec) + '.'
                            + std::to_string(st.st_mtim.tv_nsec) + '|' + std::to_string(st.st_ctim.tv_sec) + '.'
                            + std::to_string(st.st_ctim.tv_nsec);
    {
        const std::lock_guard<std::mutex> lock(guard);
        if (const auto found = kept.find(key); found != kept.end()) return found->second;
    }
    T answer = read(path);   // (read outside the lock: a reading takes a while)
    const std::lock_guard<std::mutex> lock(guard);
    return kept.emplace(key, std::move(answer)).first->second;
}

// A track's edit list, as a MOV or MP4 file holds it: its edits' lengths added up (`end`, in
// seconds; -1 without a list), how long it shows nothing before its media (`empty`, seconds), and,
// where it shows one piece of its media at the normal rate (`plain`), where that piece starts in the
// media (`media`, the track's own time scale) and how long it lasts (`lasts`, seconds; 0: to the end).
struct TrackEdit {
    double end = -1, empty = 0, lasts = 0;
    qint64 media = 0;
    bool plain = true;
};
struct EditLists {
    bool mov = false;   // a MOV or MP4 file
    TrackEdit picture, sound;
    std::vector<TrackEdit> sounds;   // every sound track's, in the file's order (the first is `sound`)
    qint64 scale = 0;   // the movie's time scale, the unit of the edit lists
};
EditLists editListsOf(const QString& path)
{
    EditLists lists;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return lists;
    static const QList<QByteArray> first{"ftyp", "moov", "mdat", "wide", "free", "skip"};
    if (!first.contains(f.peek(8).mid(4))) return lists;
    lists.mov = true;
    const QByteArray b = f.readAll();
    bool pictureSeen = false, soundSeen = false;
    for (const Box& moov : boxes(b, 0, b.size())) {
        if (moov.type != "moov") continue;
        double units = 0;
        for (const Box& box : boxes(b, moov.begin, moov.end))
            if (box.type == "mvhd") units = double(bigEndian(b, box.begin + (b[box.begin] == 1 ? 20 : 12), 4));
        if (units > 0) lists.scale = qint64(units);
        for (const Box& trak : boxes(b, moov.begin, moov.end)) {
            if (trak.type != "trak" || units <= 0) continue;
            QByteArray handler;
            TrackEdit edit;
            for (const Box& in : boxes(b, trak.begin, trak.end)) {
                if (in.type == "mdia")
                    for (const Box& m : boxes(b, in.begin, in.end))
                        if (m.type == "hdlr") handler = b.mid(m.begin + 8, 4);
                if (in.type != "edts") continue;
                for (const Box& e : boxes(b, in.begin, in.end)) {
                    if (e.type != "elst") continue;
                    const bool wide = b[e.begin] == 1;
                    const quint64 entries = bigEndian(b, e.begin + 4, 4);
                    edit.end = 0;
                    int pieces = 0;
                    for (quint64 k = 0; k < entries; ++k) {
                        const qsizetype at = e.begin + 8 + qsizetype(k) * (wide ? 20 : 12);
                        const double lasts = double(bigEndian(b, at, wide ? 8 : 4)) / units;
                        const quint64 media = bigEndian(b, at + (wide ? 8 : 4), wide ? 8 : 4);
                        const bool blank = media == (wide ? ~quint64(0) : quint64(0xFFFFFFFFu));
                        edit.end += lasts;
                        if (blank) {
                            if (pieces == 0) edit.empty += lasts;
                            continue;
                        }
                        ++pieces;
                        edit.media = wide ? qint64(media) : qint64(qint32(quint32(media)));
                        edit.lasts = lasts;
                        if (bigEndian(b, at + (wide ? 16 : 8), 4) != 0x10000) edit.plain = false;
                    }
                    if (pieces > 1) edit.plain = false;
                }
            }
            if (handler == "vide" && !pictureSeen) {
                lists.picture = edit;
                pictureSeen = true;
            }
            if (handler == "soun" && !soundSeen) {
                lists.sound = edit;
                soundSeen = true;
            }
            if (handler == "soun") lists.sounds.push_back(edit);
        }
    }
    return lists;
}

struct Frame {
    qint64 pts = 0, duration = 0;
    std::string md5;
};

// What one ffmpeg reading of a file gives: its pictures' frames in its first picture stream (with
// `editsIgnored`, a MOV or MP4 file's at the times of the track's media, every picture decoded,
// its edit lists unapplied) and the sound of its first sound stream as ffmpeg plays it (edit lists
// applied), one channel, 16-bit, at its own rate.
// With `editsIgnored`, also the pictures as a player shows them (`played`: the edit lists applied),
// from a third reading of the file in the same run.
struct Reading {
    qint64 num = 0, den = 1;
    std::vector<Frame> frames;
    std::vector<std::string> played;
    std::vector<qint16> sound;
};
Reading readingOf(const QString& path, bool editsIgnored, bool hasPicture, bool hasSound)
{
    Reading r;
    QTemporaryFile pcm;
    if (hasSound && !pcm.open()) return r;
    QStringList args{"-copyts"};
    if (editsIgnored) args << "-ignore_editlist" << "1";
    args << "-i" << path << "-i" << path;
    if (editsIgnored && hasPicture) args << "-i" << path;
    if (hasPicture) {
        args << "-map" << "0:v:0";
        if (editsIgnored) args << "-map" << "2:v:0";
        args << "-vsync" << "passthrough" << "-enc_time_base" << "-1" << "-f" << "framemd5" << "-";
    }
    if (hasSound) args << "-map" << "1:a:0" << "-c:a" << "pcm_s16le" << "-ac" << "1" << "-f" << "s16le" << "-y" << pcm.fileName();
    QByteArray out;
    ffmpeg(args, &out);
    for (const QByteArray& line : out.split('\n')) {
        if (line.startsWith("#tb 0:")) {
            const QList<QByteArray> tb = line.mid(6).trimmed().split('/');
            r.num = tb.value(0).toLongLong();
            r.den = tb.value(1).toLongLong();
        }
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QList<QByteArray> f = line.split(',');
        if (f.size() < 6) continue;
        if (f[0].trimmed() == "1") r.played.push_back(f[5].trimmed().toStdString());
        if (f[0].trimmed() != "0") continue;
        r.frames.push_back({f[2].trimmed().toLongLong(), f[3].trimmed().toLongLong(), f[5].trimmed().toStdString()});
    }
    if (!editsIgnored)
        for (const Frame& f : r.frames) r.played.push_back(f.md5);
    if (hasSound) {
        const QByteArray s = pcm.readAll();
        r.sound.resize(size_t(s.size()) / 2);
        if (!r.sound.empty()) std::memcpy(r.sound.data(), s.constData(), r.sound.size() * 2);
    }
    return r;
}

// The sound of a file's `track`-th sound track as ffmpeg plays it, as readingOf() reads the first.
std::vector<qint16> soundOfTrack(const QString& path, int track)
{
    QByteArray out;
    ffmpeg({"-copyts", "-i", path, "-map", QStringLiteral("0:a:%1").arg(track), "-c:a", "pcm_s16le", "-ac", "1", "-f", "s16le", "-"}, &out);
    std::vector<qint16> sound(size_t(out.size()) / 2);
    if (!sound.empty()) std::memcpy(sound.data(), out.constData(), sound.size() * 2);
    return sound;
}

struct Read {
    Decoded pictures;
    std::vector<std::string> played;   // as a player shows them (played())
    std::vector<std::vector<qint16>> sounds;   // each sound track's, in the file's order
};

// A MOV or MP4 file's pictures as its tables and its edit list show them: each from its time in the
// media to the next one's, the last to the edit's end, moved onto the movie's clock (after the empty
// edits, from where the edit starts in the media) and cut to the edit.
Decoded shownByEditList(const Reading& r, const TrackEdit& edit, qint64 scale)
{
    Decoded d;
    d.num = r.num;
    d.den = r.den;
    std::vector<Frame> frames = r.frames;
    std::stable_sort(frames.begin(), frames.end(), [](const Frame& a, const Frame& b) { return a.pts < b.pts; });
    const double perTick = double(r.den) / double(r.num);   // ticks a second
    const bool edited = edit.end >= 0 && scale > 0;
    const qint64 empty = edited ? std::llround(edit.empty * perTick) : 0;
    const qint64 offset = edited ? empty - edit.media : 0;
    const qint64 from = edited ? empty : std::numeric_limits<qint64>::min();
    const qint64 to = edited && edit.lasts > 0 ? empty + std::llround(edit.lasts * perTick) : std::numeric_limits<qint64>::max();
    for (size_t k = 0; k < frames.size(); ++k) {
        const qint64 starts = frames[k].pts + offset;
        // The last picture: to the edit's end; with no end to the edit, as long as its frame lasts.
        const qint64 stops = k + 1 < frames.size() ? frames[k + 1].pts + offset
                             : to != std::numeric_limits<qint64>::max() ? to
                                                                          : starts + frames[k].duration;
        const qint64 shownFrom = std::max(starts, from), shownTo = std::min(stops, to);
        if (shownTo <= shownFrom) continue;
        d.at << shownFrom;
        d.until << shownTo;
        d.md5.push_back(frames[k].md5);
        d.end = std::max(d.end, shownTo);
    }
    return d;
}

// The pictures as ffmpeg plays them: in its order, each at its time for its frame's length.
Decoded shownByFfmpeg(const Reading& r)
{
    Decoded d;
    d.num = r.num;
    d.den = r.den;
    qint64 latest = 0;
    for (const Frame& f : r.frames) {
        d.at << f.pts;
        d.until << f.pts + f.duration;
        if (d.at.size() == 1 || f.pts >= latest) {   // the last one shown so far
            latest = f.pts;
            d.end = f.pts + f.duration;
        }
        d.md5.push_back(f.md5);
    }
    return d;
}

Read readFile(const QString& path)
{
    const Probed p = probed(path);
    const EditLists lists = editListsOf(path);
    const bool byEditList = lists.mov && lists.picture.plain && p.picture;
    Read read;
    if (!p.picture && !p.sound) return read;
    const Reading r = readingOf(path, byEditList, p.picture, p.sound);
    read.pictures = byEditList ? shownByEditList(r, lists.picture, lists.scale) : shownByFfmpeg(r);
    read.played = r.played;
    if (byEditList && lists.picture.end >= 0) read.pictures.scale = lists.scale;
    if (p.sound) read.sounds.push_back(r.sound);
    for (int track = 1; track < int(p.sounds.size()); ++track) read.sounds.push_back(soundOfTrack(path, track));
    return read;
}

Probed probe(const QString& path)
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
        } else if (f.value("codec_type") == "audio") {
            SoundTrack t;
            t.start = f.value("start_time").toDouble();
            t.end = t.start + f.value("duration").toDouble();
            t.rate = f.value("sample_rate").toInt();
            r.sounds.push_back(t);
            if (!r.sound) {
                r.sound = true;
                r.soundStart = t.start;
                r.soundEnd = t.end;
                r.rate = t.rate;
            }
        }
    }
    const EditLists lists = editListsOf(path);
    for (size_t k = 0; k < r.sounds.size() && k < lists.sounds.size(); ++k) r.sounds[k].editEnd = lists.sounds[k].end;
    r.pictureEditEnd = lists.picture.end;
    r.pictureEmpty = lists.picture.end >= 0 ? lists.picture.empty : 0;
    r.soundEditEnd = lists.sound.end;
    r.scale = lists.scale;
    return r;
}
} // namespace

bool endPictureEdit(const QString& path, double seconds)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return false;
    QByteArray b = f.readAll();
    qint64 units = 0;
    for (const Box& moov : boxes(b, 0, b.size())) {
        if (moov.type != "moov") continue;
        for (const Box& box : boxes(b, moov.begin, moov.end))
            if (box.type == "mvhd") units = qint64(bigEndian(b, box.begin + (b[box.begin] == 1 ? 20 : 12), 4));
        for (const Box& trak : boxes(b, moov.begin, moov.end)) {
            if (trak.type != "trak" || units <= 0) continue;
            QByteArray handler;
            qsizetype entry = -1;
            bool wide = false;
            for (const Box& in : boxes(b, trak.begin, trak.end)) {
                if (in.type == "mdia")
                    for (const Box& m : boxes(b, in.begin, in.end))
                        if (m.type == "hdlr") handler = b.mid(m.begin + 8, 4);
                if (in.type == "edts")
                    for (const Box& e : boxes(b, in.begin, in.end))
                        if (e.type == "elst" && bigEndian(b, e.begin + 4, 4) == 1) {
                            wide = b[e.begin] == 1;
                            entry = e.begin + 8;
                        }
            }
            if (handler != "vide" || entry < 0) continue;
            quint64 lasts = quint64(std::llround(seconds * double(units)));
            for (int k = (wide ? 8 : 4) - 1; k >= 0; --k, lasts >>= 8) b[entry + k] = char(lasts & 0xff);
            return f.seek(0) && f.write(b) == b.size();
        }
    }
    return false;
}

void readAhead(const QStringList& paths)
{
    std::atomic<qsizetype> next{0};
    std::vector<std::thread> workers;
    for (qsizetype w = 0; w < std::min<qsizetype>(4, paths.size()); ++w)
        workers.emplace_back([&] {
            for (qsizetype k = next++; k < paths.size(); k = next++) (void)remembered(paths[k], &readFile);
        });
    for (std::thread& t : workers) t.join();
}

Decoded decoded(const QString& path) { return remembered(path, &readFile).pictures; }

std::vector<std::string> played(const QString& path) { return remembered(path, &readFile).played; }

Probed probed(const QString& path) { return remembered(path, &probe); }

std::vector<qint16> samples(const QString& path) { return samples(path, 0); }

std::vector<qint16> samples(const QString& path, int track)
{
    const std::vector<std::vector<qint16>>& sounds = remembered(path, &readFile).sounds;
    return track >= 0 && track < int(sounds.size()) ? sounds[size_t(track)] : std::vector<qint16>{};
}

double clipStart(const Decoded& movie, double origin, double seconds, int i)
{
    const double cut = origin + seconds * (i - 1);
    if (i <= 1 || cut <= origin) return origin;
    const double tick = double(movie.num) / double(movie.den);
    double next = double(movie.end) * tick;   // where the next picture starts; past the last one, the end
    bool picture = false;
    for (const qint64 at : movie.at) {
        const double shown = double(at) * tick;
        if (shown >= cut - 1e-7 && shown < next) {
            next = shown;
            picture = true;
        }
    }
    if (next >= cut + seconds - 1e-7) return cut;   // a picture held across the cut
    return picture ? next : HUGE_VAL;
}

void expectPicturesSplit(const QString& film, const QStringList& clips, double seconds, double origin)
{
    readAhead(QStringList{film} + clips);
    const Decoded whole = decoded(film);
    const Probed movie = probed(film);
    const double tick = double(whole.num) / double(whole.den);
    // The pictures the movie plays that it shows for no time.
    std::set<std::string> forNoTime;
    const std::vector<std::string>& plays = played(film);
    for (size_t s = 0, e = 0; s < plays.size(); ++s) {
        if (e < whole.md5.size() && plays[s] == whole.md5[e]) ++e;
        else if (e + 1 < whole.md5.size() && plays[s] == whole.md5[e + 1]) e += 2;   // (one FFmpeg hides)
        else forNoTime.insert(plays[s]);
    }
    for (int i = 1; i <= clips.size(); ++i) {
        SCOPED_TRACE("clip " + std::to_string(i));
        const double from = clipStart(whole, origin, seconds, i);
        const double to = i == clips.size() ? HUGE_VAL : clipStart(whole, origin, seconds, i + 1);
        // The clip's 0: its start; the first clip's, the earlier of its picture's and its sound's.
        const double zero = i > 1 ? from : movie.sound ? std::min(origin, movie.soundStart) : origin;
        struct Shown {
            std::string md5;
            double from, to;
        };
        std::vector<Shown> expected, got;
        for (int k = 0; k < whole.at.size(); ++k) {
            const double a = std::max(double(whole.at[k]) * tick, from), b = std::min(double(whole.until[k]) * tick, to);
            if (b > a + 1e-6) expected.push_back({whole.md5[size_t(k)], a - zero, b - zero});
        }
        const Decoded part = decoded(clips[i - 1]);
        const double partTick = double(part.num) / double(part.den);
        for (int k = 0; k < part.at.size(); ++k)
            got.push_back({part.md5[size_t(k)], double(part.at[k]) * partTick, double(part.until[k]) * partTick});
        EXPECT_FALSE(got.empty());
        const Probed clip = probed(clips[i - 1]);
        // Within a tick of either clock, and of either file's edit lists (the movie's may end a little
        // past its last picture's own end, in a coarser scale).
        const double within = tick + partTick + (clip.scale > 0 ? 1.0 / double(clip.scale) : 0)
                              + (whole.scale > 0 ? 1.0 / double(whole.scale) : 0) + 1e-6;
        // The first picture that differs, in what it shows or when.
        size_t k = 0;
        while (k < got.size() && k < expected.size() && got[k].md5 == expected[k].md5 && std::abs(got[k].from - expected[k].from) <= within
               && std::abs(got[k].to - expected[k].to) <= within)
            ++k;
        const auto told = [](const std::vector<Shown>& s, size_t k) {
            return k < s.size() ? s[k].md5.substr(0, 8) + " " + std::to_string(s[k].from) + "-" + std::to_string(s[k].to) : std::string("none");
        };
        EXPECT_TRUE(k == got.size() && k == expected.size())
            << "picture " << k << " of " << got.size() << " (expected " << expected.size() << "): shows " << told(got, k) << ", the movie "
            << told(expected, k);
        // And as a player opens it: the same pictures, in order; the first clip's start as a player
        // shows the movie's (FFmpeg hides a picture that starts before a track's edit, which a movie
        // cut with `-ss ... -c copy` starts within).
        const std::vector<std::string>& shows = played(clips[i - 1]);
        const std::vector<std::string>& movieShows = played(film);
        if (i == 1 && !expected.empty() && !whole.md5.empty() && !movieShows.empty() && movieShows.front() != whole.md5.front()
            && expected.front().md5 == whole.md5.front())
            expected.erase(expected.begin());
        // (A picture the movie plays for no time, the one after it starting with it, may be played
        // by the clip too: the decoder gives a track's last pictures so where their times go back.)
        std::vector<std::string> played;
        for (size_t s = 0, e = 0; s < shows.size(); ++s) {
            if (e < expected.size() && shows[s] == expected[e].md5) ++e;
            else if (forNoTime.count(shows[s])) continue;
            played.push_back(shows[s]);
        }
        size_t p = 0;
        while (p < played.size() && p < expected.size() && played[p] == expected[p].md5) ++p;
        EXPECT_TRUE(p == played.size() && p == expected.size())
            << "as players show it, picture " << p << " of " << played.size() << " (expected " << expected.size() << ") is "
            << (p < played.size() ? played[p].substr(0, 8) : std::string("none")) << ", the movie's " << told(expected, p);
    }
    expectTimeLineShownOnce(whole, clips);
}

void expectTimeLineShownOnce(const Decoded& movie, const QStringList& clips)
{
    // What the clips' picture edits show, all together, and their rounding.
    double shown = 0, rounding = (movie.scale > 0 ? 1.0 / double(movie.scale) : 0) + 1e-6;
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
    readAhead(QStringList{film} + clips);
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
