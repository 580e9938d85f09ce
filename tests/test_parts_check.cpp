// The parts check of the splits: what a file shows (media::shown), and the parts laid one after the
// other on the movie's time line (tools::partsProblem, tools::partsCheck), which must show each of
// the movie's pictures at its time and play each stretch of its sound once, wherever the stretch
// lies. Made-up tables of what files show, then real parts of mkvmerge, avisplit and the duration
// cutter, as they are and with a stretch taken out, repeated or moved.
#include "jobs/Job.h"
#include "media/Media.h"
#include "platform/Programs.h"
#include "media/NalUnits.h"
#include "media/Shown.h"
#include "support/Decoding.h"
#include "support/TestSupport.h"
#include "tools/common/OutputCheck.h"
#include "tools/split/ProgressBar4K.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cctype>
#include <map>
#include <unistd.h>

using namespace testsupport;

namespace {

// ---- Made-up files ----

constexpr double kStep = 0.04;    // 25 pictures a second
constexpr double kFrame = 0.026;  // one sound frame
constexpr double none = -1;

// What a file shows, given in the movie's times: its pictures every kStep from `from` up to `to`
// (each packet's size telling which of the movie's pictures it is), its sound from `soundFrom` to
// `soundTo` (equal: a sound track without packets); `none`: no such track. The file's own time
// line starts at the earlier of its tracks.
media::Shown shows(double from, double to, double soundFrom = none, double soundTo = none)
{
    media::Shown s;
    s.readable = true;
    const double origin = std::min(from >= 0 ? from : HUGE_VAL, soundFrom >= 0 ? soundFrom : HUGE_VAL);
    if (from >= 0) {
        media::Shown::Pictures& p = s.pictureTracks.emplace_back();
        p.frame = kStep;
        if (to > from) {
            for (qint64 k = std::llround(std::ceil(from / kStep - 1e-6)); double(k) * kStep < to - 1e-6; ++k) {
                p.starts.push_back(double(k) * kStep - origin);
                p.bytes.push_back(uint64_t(100 + k * 7919 % 10007));
            }
            p.end = to - origin;
        }
    }
    if (soundFrom >= 0) {
        media::Shown::Sound& sound = s.soundTracks.emplace_back();
        sound.frame = sound.packet = kFrame;
        if (soundTo > soundFrom) sound.stretches = {{soundFrom - origin, soundTo - origin}};
    }
    return s;
}

// A file's first picture track and first sound track.
media::Shown::Pictures& pictures(media::Shown& s) { return s.pictureTracks.front(); }
media::Shown::Sound& sound(media::Shown& s) { return s.soundTracks.front(); }

// The file without its pictures (and its sound) from `from` to `to` of its own time; with `closed`,
// what came after moves up, leaving no gap.
media::Shown without(media::Shown s, double from, double to, bool withoutPictures, bool withoutSound, bool closed = false)
{
    const double by = closed ? to - from : 0;
    if (withoutPictures) {
        const media::Shown::Pictures all = pictures(s);
        media::Shown::Pictures& kept = pictures(s);
        kept.starts.clear();
        kept.bytes.clear();
        for (size_t k = 0; k < all.starts.size(); ++k) {
            const double t = all.starts[k];
            if (t >= from - 1e-6 && t < to - 1e-6) continue;
            kept.starts.push_back(t >= to - 1e-6 ? t - by : t);
            kept.bytes.push_back(all.bytes[k]);
        }
        kept.end -= by;
    }
    if (withoutSound) {
        std::vector<media::Stretch> kept;
        for (const media::Stretch& st : sound(s).stretches) {
            if (st.from < from) kept.push_back({st.from, std::min(st.to, from)});
            if (st.to > to) kept.push_back({std::max(st.from, to) - by, st.to - by});
        }
        if (closed && kept.size() == 2 && std::fabs(kept[0].to - kept[1].from) < 1e-9) kept = {{kept[0].from, kept[1].to}};
        sound(s).stretches = kept;
    }
    return s;
}

// The file with its pictures from `from` to `to` of its own time shown again right after, and what
// came after moved on (a stretch repeated, as a copy joined end to end makes it).
media::Shown repeated(media::Shown s, double from, double to)
{
    const media::Shown::Pictures all = pictures(s);
    media::Shown::Pictures& p = pictures(s);
    p.starts.clear();
    p.bytes.clear();
    auto add = [&](size_t k, double by) {
        p.starts.push_back(all.starts[k] + by);
        p.bytes.push_back(all.bytes[k]);
    };
    for (size_t k = 0; k < all.starts.size(); ++k)
        if (all.starts[k] < to - 1e-6) add(k, 0);
    for (size_t k = 0; k < all.starts.size(); ++k)
        if (all.starts[k] >= from - 1e-6) add(k, to - from);
    p.end += to - from;
    for (media::Stretch& st : sound(s).stretches) st.to += to - from;
    return s;
}

// The file with its pictures moved by `by` seconds against its sound.
media::Shown picturesMoved(media::Shown s, double by)
{
    for (double& t : pictures(s).starts) t += by;
    pictures(s).end += by;
    return s;
}

// What a clip of the duration cutter shows of `movie` from `from` to `to` (movie times): the
// pictures shown then, the one shown at `from` from the clip's start (held across the cut), up to
// `to`, where its edit list ends; the sound of that stretch, track by track (a track without sound
// there left out, as the cutter leaves it).
media::Shown clipOf(const media::Shown& movie, double from, double to)
{
    media::Shown c;
    c.readable = true;
    const media::Shown::Pictures& m = movie.pictureTracks.front();
    media::Shown::Pictures& p = c.pictureTracks.emplace_back();
    p.edited = true;
    p.frame = m.frame;
    for (size_t k = 0; k < m.starts.size(); ++k) {
        const double until = k + 1 < m.starts.size() ? m.starts[k + 1] : m.end;
        if (until <= from + 1e-6 || m.starts[k] >= to - 1e-6) continue;
        p.starts.push_back(std::max(m.starts[k], from) - from);
        p.bytes.push_back(m.bytes[k]);
    }
    p.end = std::min(to, m.end) - from;
    for (const media::Shown::Sound& track : movie.soundTracks) {
        media::Shown::Sound kept = track;
        kept.stretches.clear();
        for (const media::Stretch& s : track.stretches)
            if (s.to > from && s.from < to) kept.stretches.push_back({std::max(s.from, from) - from, std::min(s.to, to) - from});
        if (!kept.stretches.empty()) c.soundTracks.push_back(kept);
    }
    return c;
}

// The parts named a.mkv, b.mkv ..., their split losing `loss` at a cut.
QString problem(const media::Shown& movie, const QList<media::Shown>& parts, tools::CutLoss loss = tools::CutLoss::LeadingPictures)
{
    QStringList names;
    for (int i = 0; i < parts.size(); ++i) names << QStringLiteral("%1.mkv").arg(QChar('a' + i));
    return tools::partsProblem(movie, parts, names, loss);
}

// ---- Real files ----

QString avisplitPath() { return programs::resourcesDir() + QStringLiteral("/avisplit"); }

bool ffmpegMakes(const QStringList& args) { return ffmpeg(QStringList{"-y"} + args); }

// The path of part n of a size split's parts "base-001.ext", ...
QString numberedPart(const QString& base, const QString& ext, int n)
{
    return base + QStringLiteral("-%1.").arg(n, 3, 10, QLatin1Char('0')) + ext;
}

// Splits `movie` as its split does, into parts named after `base`: a MOV or MP4 into `clips` clips of
// `seconds` by our cutter, a Matroska or AVI movie into parts of a quarter of its size by mkvmerge or
// avisplit. The parts' names; an empty function where the split failed (*why says how).
std::function<QString(int)> splitAsTheToolsDo(const QString& movie, const QString& base, double seconds, int clips, QString* why)
{
    const QString ext = QFileInfo(movie).suffix();
    if (ext == QLatin1String("mov") || ext == QLatin1String("mp4")) {
        const auto part = [base](int n) { return base + QStringLiteral("_%1.mov").arg(n); };
        media::Cutter cutter(movie);
        for (int n = 1; n <= clips; ++n)
            if (!cutter.cut(seconds * (n - 1), n < clips ? seconds : HUGE_VAL, part(n))) {
                *why = QStringLiteral("clip %1 was not cut").arg(n);
                return {};
            }
        return part;
    }
    const double kb = double(QFileInfo(movie).size()) / 1024 / 4;
    const programs::Result r =
        ext == QLatin1String("mkv")
            ? programs::run(QStringLiteral("mkvmerge"), {"-q", "-o", base + ".mkv", movie, "--split", QStringLiteral("size:%1k").arg(int(kb))})
            : programs::run(avisplitPath(), {"-s", QString::number(kb / 1024, 'f', 3), "-i", movie, "-o", base});
    if (!r.ok()) {
        *why = QString::fromUtf8(r.err);
        return {};
    }
    return [base, ext](int n) { return numberedPart(base, ext, n); };
}
} // namespace

// ---- The parts laid on the movie's time line, made up ----

TEST(PartsCheck, LengthsAddUpToTheMovies)
{
    struct Row { const char* what; media::Shown movie; QList<media::Shown> parts; QString problem; };
    const Row rows[] = {
        {"parts as cut", shows(0, 12, 0, 12), {shows(0, 4, 0, 4.02), shows(4, 8, 4.02, 8), shows(8, 12, 8, 12)}, ""},
        {"the movie's sound is short too", shows(0, 12, 0, 8), {shows(0, 6, 0, 6), shows(6, 12, 6, 8)}, ""},
        {"the last third missing", shows(0, 12, 0, 12), {shows(0, 4, 0, 4), shows(4, 8, 4, 8)},
         "In all, the parts' sound lasts 8.0 s, their picture 8.0 s. The selected movie's sound lasts 12.0 s, its picture 12.0 s."},
        {"the last third of a silent movie missing", shows(0, 12), {shows(0, 4), shows(4, 8)},
         "In all, the parts' picture lasts 8.0 s. The selected movie's picture lasts 12.0 s."},
        {"a part without sound", shows(0, 12, 0, 12), {shows(0, 6, 0, 6), shows(6, 12)}, "The part \"b.mkv\" holds no sound, which the movie plays from 0:06.0 to 0:12.0."},
        {"a part that cannot be read", shows(0, 12, 0, 12), {shows(0, 6, 0, 6), media::Shown{}}, "The part \"b.mkv\" cannot be read."},
        {"a movie that cannot be read", media::Shown{}, {shows(0, 6, 0, 6)}, "The selected movie cannot be read."},
    };
    for (const Row& r : rows) EXPECT_EQ(problem(r.movie, r.parts), r.problem) << r.what;
}

// A 60 s movie in parts of 20 s: a part may lack a stream (have none, or a track without packets as
// a clip of sQTime has) only where the movie's has not begun or has ended, within a frame of it.
TEST(PartsCheck, EachStreamWhereTheMovieHasIt)
{
    struct Row { const char* what; media::Shown movie; QList<media::Shown> parts; QString problem; };
    const Row rows[] = {
        {"sound from 24 s", shows(0, 60, 24, 60), {shows(0, 20), shows(20, 40, 24, 40), shows(40, 60, 40, 60)}, ""},
        {"an empty track before the sound", shows(0, 60, 24, 60), {shows(0, 20, 0, 0), shows(20, 40, 24, 40), shows(40, 60, 40, 60)}, ""},
        {"no sound after 24 s", shows(0, 60, 24, 60), {shows(0, 20), shows(20, 40, 24, 40), shows(40, 60)}, "The part \"c.mkv\" holds no sound, which the movie plays from 0:40.0 to 1:00.0."},
        {"no sound across 24 s", shows(0, 60, 24, 60), {shows(0, 30), shows(30, 60, 30, 60)}, "The part \"a.mkv\" holds no sound, which the movie plays from 0:24.0 to 0:30.0."},
        {"sound from 24 s, 6 s lost", shows(0, 60, 24, 60), {shows(0, 20), shows(20, 40, 30, 40), shows(40, 60, 40, 60)},
         "The part \"b.mkv\" misses the movie's sound from 0:24.0 to 0:30.0."},
        {"sound to 18 s", shows(0, 60, 0, 18), {shows(0, 20, 0, 18), shows(20, 40), shows(40, 60, 40, 40)}, ""},
        // Past the sound's end by less than one of its frames, and by more.
        {"sound to 20.02 s", shows(0, 60, 0, 20.02), {shows(0, 20, 0, 20), shows(20, 40), shows(40, 60)}, ""},
        {"sound to 20.3 s", shows(0, 60, 0, 20.3), {shows(0, 20, 0, 20), shows(20, 40), shows(40, 60)}, "The part \"b.mkv\" holds no sound, which the movie plays from 0:20.0 to 0:20.3."},
        {"sound from 20.02 s", shows(0, 60, 20.02, 60), {shows(0, 20.04), shows(20.04, 40.04, 20.04, 40.04), shows(40.04, 60, 40.04, 60)}, ""},
        {"sound from 19.7 s", shows(0, 60, 19.7, 60), {shows(0, 20), shows(20, 40, 20, 40), shows(40, 60, 40, 60)}, "The part \"a.mkv\" holds no sound, which the movie plays from 0:19.7 to 0:20.0."},
        // Parts of a 2-hour movie whose first or last part of 2 minutes lost its sound.
        {"2 h, the first part silent", shows(0, 7200, 0, 7200), {shows(0, 120), shows(120, 3660, 120, 3660), shows(3660, 7200, 3660, 7200)},
         "The part \"a.mkv\" holds no sound, which the movie plays from 0:00.0 to 2:00.0."},
        {"2 h, the last part silent", shows(0, 7200, 0, 7200), {shows(0, 3540, 0, 3540), shows(3540, 7080, 3540, 7080), shows(7080, 7200)},
         "The part \"c.mkv\" holds no sound, which the movie plays from 1:58:00.0 to 2:00:00.0."},
        // Silent first and last parts within the movie's own silence at each end.
        {"2 h, sound from 60 s and to 7140 s", shows(0, 7200, 60, 7140),
         {shows(0, 59), shows(59, 3609.5, 60, 3609.5), shows(3609.5, 7160, 3609.5, 7140), shows(7160, 7200)}, ""},
        {"sound to 18 s, half lost", shows(0, 60, 0, 18), {shows(0, 20, 0, 9), shows(20, 40), shows(40, 60)},
         "In all, the parts' sound lasts 9.0 s, their picture 60.0 s. The selected movie's sound lasts 18.0 s, its picture 60.0 s."},
        {"no sound before 40 s of 50", shows(0, 60, 0, 50), {shows(0, 20, 0, 20), shows(20, 40), shows(40, 60, 40, 50)},
         "The part \"b.mkv\" holds no sound, which the movie plays from 0:20.0 to 0:40.0."},
        {"an empty track in the sound", shows(0, 60, 0, 60), {shows(0, 20, 0, 20), shows(20, 40, 20, 20), shows(40, 60, 40, 60)},
         "The part \"b.mkv\" holds no sound, which the movie plays from 0:20.0 to 0:40.0."},
        {"an empty sound track in the movie", shows(0, 60, 60, 60), {shows(0, 30), shows(30, 60, 30, 30)}, ""},
        {"no sound at all", shows(0, 60), {shows(0, 20), shows(20, 40), shows(40, 60)}, ""},
        {"picture to 18 s", shows(0, 18, 0, 60), {shows(0, 18, 0, 20), shows(none, none, 20, 40), shows(none, none, 40, 60)}, ""},
        {"picture from 6 s", shows(6, 60, 0, 60), {shows(none, none, 0, 5), shows(6, 60, 5, 60)}, ""},
        {"no picture before 40 s", shows(0, 40, 0, 60), {shows(0, 20, 0, 20), shows(none, none, 20, 40), shows(none, none, 40, 60)},
         "The part \"b.mkv\" holds no picture, which the movie shows from 0:20.0 to 0:40.0."},
        {"a part that shows nothing", shows(0, 60, 0, 60), {shows(0, 30, 0, 30), shows(none, none), shows(30, 60, 30, 60)},
         "The part \"b.mkv\" holds no picture."},
    };
    for (const Row& r : rows) EXPECT_EQ(problem(r.movie, r.parts), r.problem) << r.what;
}

// A 30 s movie in three parts of 10 s, one of which lost, repeats or moves a stretch: refused with
// the part and the movie's time, wherever the stretch lies, however short against the movie; what
// a cut may lose or repeat (a sound frame) passes. A movie whose packets in decoding order are not
// told has no leading pictures: a cut may lose none of its pictures.
TEST(PartsCheck, AHoleOrARepeatAnywhere)
{
    const media::Shown movie = shows(0, 30, 0, 30);
    const QList<media::Shown> cut{shows(0, 10, 0, 10), shows(10, 20, 10, 20), shows(20, 30, 20, 30)};
    // 51 of the middle part's 250 pictures, with no gap in its time line: every fifth, and one more.
    media::Shown thinned = cut[1];
    std::vector<double> starts;
    std::vector<uint64_t> bytes;
    for (size_t k = 0; k < pictures(thinned).starts.size(); ++k)
        if (k % 5 != 2 && k != 101) {
            starts.push_back(pictures(thinned).starts[k]);
            bytes.push_back(pictures(thinned).bytes[k]);
        }
    ASSERT_EQ(starts.size(), 199u);
    pictures(thinned).starts = starts;
    pictures(thinned).bytes = bytes;
    struct Row { const char* what; int part; media::Shown shown; QString problem; };
    const Row rows[] = {
        {"as cut", 1, cut[1], ""},
        {"the first part's pictures from 2 s to 3 s gone", 0, without(cut[0], 2, 3, true, false),
         "The part \"a.mkv\" misses the movie's pictures from 0:02.0 to 0:03.0."},
        {"the middle part's sound from 4 s to 5 s gone", 1, without(cut[1], 4, 5, false, true),
         "The part \"b.mkv\" misses the movie's sound from 0:14.0 to 0:15.0."},
        {"the last part's pictures and sound from 2 s to 3 s gone", 2, without(cut[2], 2, 3, true, true),
         "The part \"c.mkv\" misses the movie's pictures from 0:22.0 to 0:23.0."},
        {"the first part's sound from its start to 2 s gone", 0, without(cut[0], 0, 2, false, true),
         "The part \"a.mkv\" misses the movie's sound from 0:00.0 to 0:02.0."},
        {"the middle part's both from 4 s to 6 s gone, the rest moved up", 1, without(cut[1], 4, 6, true, true, true),
         "The part \"b.mkv\" misses the movie's pictures from 0:14.0 to 0:16.0."},
        {"the middle part's sound from 4 s to 6 s gone, the rest moved up", 1, without(cut[1], 4, 6, false, true, true),
         "The part \"b.mkv\" misses the movie's sound from 0:18.0 to 0:20.0."},
        {"the last part's pictures after 9 s gone", 2, without(cut[2], 9, 10, true, false),
         "The part \"c.mkv\" misses the movie's pictures from 0:29.0 to 0:30.0."},
        {"51 of the middle part's 250 pictures gone", 1, thinned, "The part \"b.mkv\" misses the movie's pictures from 0:10.08 to 0:10.12."},
        {"the middle part's 4 s to 6 s shown twice", 1, repeated(cut[1], 4, 6), "The part \"b.mkv\" repeats the movie's pictures from 0:14.0 to 0:16.0."},
        {"the first part's pictures 0.96 s late against its sound", 0, picturesMoved(cut[0], 0.96),
         "The part \"a.mkv\" plays its sound 0.96 s early against its pictures from 0:00.0 to 0:10.0."},
        {"the last part's pictures 0.2 s early against its sound", 2, picturesMoved(cut[2], -0.2),
         "The part \"c.mkv\" plays its sound 0.20 s late against its pictures from 0:20.0 to 0:30.0."},
        {"the last part going on past the movie's end", 2, shows(20, 31, 20, 31),
         "In all, the parts' sound lasts 31.0 s, their picture 31.0 s. The selected movie's sound lasts 30.0 s, its picture 30.0 s."},
        {"a picture past the movie's end", 2, shows(20, 30.04, 20, 30), "The part \"c.mkv\" shows a picture at 0:30.0, where the movie shows none."},
        {"the middle part's pictures half a picture late", 1, picturesMoved(cut[1], kStep / 2),
         "The part \"b.mkv\" plays its sound 0.02 s early against its pictures from 0:10.0 to 0:20.0."},
        // What a cut may lose or repeat.
        {"two pictures lost just before the cut", 0, shows(0, 9.92, 0, 10), "The part \"a.mkv\" misses the movie's pictures from 0:09.9 to 0:10.0."},
        {"three pictures lost just before the cut", 0, shows(0, 9.88, 0, 10), "The part \"a.mkv\" misses the movie's pictures from 0:09.9 to 0:10.0."},
        {"a sound frame lost at the cut", 0, shows(0, 10, 0, 10 - kFrame), ""},
        {"a sound frame played again at the cut", 1, shows(10, 20, 10 - kFrame, 20), ""},
        {"three sound frames lost at the cut", 0, shows(0, 10, 0, 10 - 3 * kFrame), "The part \"a.mkv\" misses the movie's sound from 0:09.9 to 0:10.0."},
    };
    for (const Row& r : rows) {
        QList<media::Shown> parts = cut;
        parts[r.part] = r.shown;
        EXPECT_EQ(problem(movie, parts), r.problem) << r.what;
    }
}

// The pictures a cut may lose are the movie's stream's to say: a 30 s movie whose packets in
// decoding order hold a key frame every second, each with `leading` pictures shown just before it
// and decoded after it (an open group: 2; closed: 0), split as a stream copy at 10 s and 20 s. The
// part after each cut holds the leading pictures' packets, which no decoder can show without the
// part before; where it shows none of them, they are lost, which passes in an open group alone,
// and only where the part before does not hold them either.
namespace {

// The file's pictures (`pictures(s)`, those of the movie's from `first` on) in decoding order, as
// packets of the movie's stream: a key frame every 25 pictures, after it the `leading` pictures
// before it, then the rest of its group. `from`, `to`: the packets the file holds (indices into the
// movie's order, -1: all); a packet whose picture the file does not show is hidden.
void inDecodingOrder(media::Shown& s, int movieCount, int leading, int first, int from = -1, int to = -1)
{
    std::vector<int> order;
    std::vector<bool> leads;
    for (int g = 0; g < movieCount; g += 25) {
        order.push_back(g);
        leads.push_back(false);
        for (int k = std::max(0, g - leading); k < g; ++k) {
            order.push_back(k);
            leads.push_back(true);
        }
        const int end = g + 25 >= movieCount ? movieCount : g + 25 - leading;
        for (int k = g + 1; k < end; ++k) {
            order.push_back(k);
            leads.push_back(false);
        }
    }
    media::Shown::Pictures& p = pictures(s);
    p.coded.clear();
    for (int c = from < 0 ? 0 : from; c < (to < 0 ? int(order.size()) : to); ++c) {
        const int k = order[size_t(c)];
        const int shown = k - first;
        media::Shown::Pictures::Coded packet;
        packet.bytes = uint64_t(100 + k * 7919 % 10007);
        packet.key = k % 25 == 0;
        packet.leads = leads[size_t(c)];
        packet.shown = shown >= 0 && size_t(shown) < p.starts.size() && p.bytes[size_t(shown)] == packet.bytes ? shown : -1;
        p.coded.push_back(packet);
    }
}

} // namespace

TEST(PartsCheck, PicturesLostAtACutAreTheStreamsLeadingOnes)
{
    struct Row { const char* what; int leading; double firstEnd, secondFrom; int firstHolds; QString problem; QString keptProblem = {}; };
    // firstHolds: how many packets past the cut's key frame the first part holds (a cutter that keeps
    // what its last pictures need); firstEnd, secondFrom: where the first part stops showing and the
    // second starts. keptProblem: what parts of a split that loses nothing at a cut (sQTime) are told,
    // where it is not `problem`.
    const Row rows[] = {
        {"open groups: the two leading pictures shown by neither part", 2, 9.92, 10, 0, "",
         "Nothing plays from 0:09.9 to 0:10.0, between the parts \"a.mkv\" and \"b.mkv\"."},
        {"open groups: both parts show every picture", 2, 9.92, 9.92, 0, "",
         "Nothing plays from 0:19.9 to 0:20.0, between the parts \"b.mkv\" and \"c.mkv\"."},
        {"open groups: three pictures lost", 2, 9.88, 10, 0, "Nothing plays from 0:09.9 to 0:10.0, between the parts \"a.mkv\" and \"b.mkv\"."},
        {"open groups: the first part holds the leading pictures' packets", 2, 9.92, 10, 3,
         "Nothing plays from 0:09.9 to 0:10.0, between the parts \"a.mkv\" and \"b.mkv\"."},
        {"closed groups: two pictures lost", 0, 9.92, 10, 0, "Nothing plays from 0:09.9 to 0:10.0, between the parts \"a.mkv\" and \"b.mkv\"."},
        {"closed groups: one picture lost", 0, 9.96, 10, 0, "Nothing plays from 0:09.96 to 0:10.00, between the parts \"a.mkv\" and \"b.mkv\"."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        media::Shown movie = shows(0, 30);
        inDecodingOrder(movie, 750, r.leading, 0);
        // The packet of each cut's key frame: its place in decoding order.
        const auto at = [&](int key) {
            for (size_t c = 0; c < pictures(movie).coded.size(); ++c)
                if (pictures(movie).coded[c].shown == key) return int(c);
            return -1;
        };
        const std::vector<double> ends{r.firstEnd, 19.92, 30}, froms{0, r.secondFrom, 20};
        const std::vector<int> cuts{0, at(250), at(500), int(pictures(movie).coded.size())};
        QList<media::Shown> parts;
        for (int i = 0; i < 3; ++i) {
            media::Shown part = shows(froms[size_t(i)], ends[size_t(i)]);
            const int first = int(std::llround(froms[size_t(i)] / kStep));
            inDecodingOrder(part, 750, r.leading, first, cuts[size_t(i)], cuts[size_t(i) + 1] + (i == 0 ? r.firstHolds : 0));
            parts << part;
        }
        EXPECT_EQ(problem(movie, parts), r.problem);
        EXPECT_EQ(problem(movie, parts, tools::CutLoss::None), r.keptProblem.isNull() ? r.problem : r.keptProblem);
    }
}

// A screen recording whose picture at 3.96 s is held until 7 s, cut as the duration cutter cuts it:
// a picture held across a cut is shown by each clip its time covers, from the clip's start. A clip
// that lacks it where the movie shows it is refused.
TEST(PartsCheck, APictureHeldAcrossCuts)
{
    for (const bool sound : {true, false}) {
        SCOPED_TRACE(sound ? "with sound" : "without sound");
        media::Shown movie = without(shows(0, 10, 0, 10), 4, 7, true, false);
        if (!sound) movie.soundTracks.clear();
        QList<media::Shown> clips;
        for (int i = 0; i < 10; ++i) clips << clipOf(movie, i, i + 1);
        EXPECT_EQ(problem(movie, clips), QString());
        // Clips of 2 s and 3 s, the cut at 6 s moved to the next picture.
        EXPECT_EQ(problem(movie, {clipOf(movie, 0, 2), clipOf(movie, 2, 4), clipOf(movie, 4, 7), clipOf(movie, 7, 10)}), QString());

        // From 6 s the held picture shown from 6.5 s only: without sound, that tells only where the
        // next clip starts.
        QList<media::Shown> hidden = clips;
        pictures(hidden[6]).starts.front() = 0.5;
        EXPECT_EQ(problem(movie, hidden), sound ? QStringLiteral("The part \"g.mkv\" misses the movie's pictures from 0:06.0 to 0:06.5.")
                                                : QStringLiteral("The part \"h.mkv\" misses the movie's pictures from 0:06.5 to 0:07.0."));
        hidden = clips;
        hidden[5] = without(clips[5], 0, 1, true, false);   // from 5 s: no picture at all
        EXPECT_EQ(problem(movie, hidden), sound ? QStringLiteral("The part \"f.mkv\" holds no picture, which the movie shows from 0:05.0 to 0:06.0.")
                                                : QStringLiteral("The part \"f.mkv\" holds no picture."));
        // The held picture shown on past the clip's sound, into the next clip's time, which shows it
        // from there: without sound, that is the movie's time line shown once.
        hidden = clips;
        pictures(hidden[3]).end = 1.5;
        pictures(hidden[4]).starts.front() = 0.5;
        EXPECT_EQ(problem(movie, hidden), sound ? QStringLiteral("The part \"e.mkv\" misses the movie's pictures from 0:04.0 to 0:04.5.") : QString());
    }
}

// A 40 s movie with two sound tracks, the first 25 s long, the second 40 s, in parts of 10 s as
// mkvmerge cuts it (every track in every part, an empty one where it has no sound) and of 7 s as the
// duration cutter does (a track without sound left out): each of the movie's tracks is judged against
// the part's that holds it, and a fault names the track. Then a movie with two picture tracks.
TEST(PartsCheck, EveryTrackAgainstTheSameTrack)
{
    // Pictures from `from` to `to`, a first and a second sound track (movie times, `none`: no such
    // track, an empty stretch: a track without packets), on a time line that starts at `from`.
    const media::Stretch no{none, none};
    const auto file = [](double from, double to, media::Stretch first, media::Stretch second) {
        media::Shown s = shows(from, to, first.from, first.to);
        if (second.from >= 0) {
            media::Shown::Sound& t = s.soundTracks.emplace_back(s.soundTracks.empty() ? media::Shown::Sound{} : s.soundTracks.front());
            t.frame = t.packet = kFrame;
            t.stretches.clear();
            if (second.to > second.from) t.stretches = {{second.from - from, second.to - from}};
        }
        return s;
    };
    const media::Shown movie = file(0, 40, {0, 25}, {0, 40});
    const auto split = [&](double from, double to) { return file(from, to, {from, std::max(from, std::min(to, 25.0))}, {from, to}); };
    const auto clip = [&](double from, double to) { return file(from, to, from < 25 ? media::Stretch{from, std::min(to, 25.0)} : no, {from, to}); };
    const QList<media::Shown> parts{split(0, 10), split(10, 20), split(20, 30), split(30, 40)};
    const auto with = [&](int n, const media::Shown& part) {
        QList<media::Shown> changed = parts;
        changed[n] = part;
        return changed;
    };
    media::Shown late = parts[1], holed = parts[3], short2 = parts[3];
    for (media::Stretch& st : late.soundTracks[1].stretches) st.from += 0.2, st.to += 0.2;
    holed.soundTracks[1].stretches = {{0, 3}, {5, 10}};
    short2.soundTracks[1].stretches = {{0, 5}};
    struct Row { const char* what; QList<media::Shown> parts; QString problem; };
    const Row rows[] = {
        {"as mkvmerge cuts it", parts, ""},
        {"as the cutter cuts it", {clip(0, 7), clip(7, 14), clip(14, 21), clip(21, 28), clip(28, 35), clip(35, 40)}, ""},
        {"the third part without its second track", with(2, file(20, 30, {20, 25}, no)), "The part \"c.mkv\" holds no second sound track, which the movie plays from 0:20.0 to 0:30.0."},
        {"the last part's second track missing 3 s", with(3, holed), "The part \"d.mkv\" misses the movie's second sound track from 0:33.0 to 0:35.0."},
        {"the second part's second track 0.2 s late", with(1, late), "The part \"b.mkv\" plays its second sound track 0.20 s late against its pictures from 0:10.0 to 0:20.0."},
        {"the third part's first track on past 25 s", with(2, file(20, 30, {20, 30}, {20, 30})),
         "The part \"c.mkv\" plays its first sound track at 0:25.0, where the movie plays none."},
        {"the second track stopping at 35 s", with(3, short2),
         "In all, the parts' second sound track lasts 35.0 s, their picture 40.0 s. The selected movie's second sound track lasts 40.0 s, its picture 40.0 s."},
    };
    for (const Row& r : rows) EXPECT_EQ(problem(movie, r.parts), r.problem) << r.what;

    // Two picture tracks, the second of the middle part without its pictures from 4 s to 5 s.
    const auto twice = [](media::Shown s) {
        s.pictureTracks.push_back(s.pictureTracks.front());
        return s;
    };
    QList<media::Shown> shown{twice(shows(0, 10, 0, 10)), twice(shows(10, 20, 10, 20)), twice(shows(20, 30, 20, 30))};
    EXPECT_EQ(problem(twice(shows(0, 30, 0, 30)), shown), QString());
    shown[1].pictureTracks[1] = without(shown[1], 4, 5, true, false).pictureTracks[0];
    EXPECT_EQ(problem(twice(shows(0, 30, 0, 30)), shown), QStringLiteral("The part \"b.mkv\" misses the movie's second picture track from 0:14.0 to 0:15.0."));
}

// ---- Real parts ----

// The check reads every part, however many: here 1,100 parts (links to one real movie), of which
// the 1,050th is no movie.
TEST(PartsCheck, TheCheckReadsEveryPartPast999)
{
    QTemporaryDir tmp;
    const QString movie = tmp.filePath(QStringLiteral("m.mov"));
    ASSERT_TRUE(makeMovie(movie, 1, QStringLiteral("32x32")));
    const auto part = [&](int n) { return tools::clipPath(tmp.filePath(QStringLiteral("x.mov")), n); };
    for (int n = 1; n <= 1100; ++n)
        if (n != 1050) ASSERT_EQ(::link(QFile::encodeName(movie).constData(), QFile::encodeName(part(n)).constData()), 0) << n;
    ASSERT_TRUE(writeFile(part(1050), "not a movie"));
    std::atomic_bool stop{false};
    EXPECT_EQ(splitsCheck(movie, part)(&stop), QStringLiteral("The part \"x_1050.mov\" cannot be read."));
}

// A real split of a 60 s movie with sound from start to end (mkvmerge at 1 s and 59 s: first and
// last parts of about 1 s): the check passes; with the first or the last part remuxed without its
// sound, it refuses them.
TEST(PartsCheck, AFirstOrLastPartWithoutItsSoundIsRefused)
{
    QTemporaryDir tmp;
    const QString dir = hostileFolder(tmp);
    const QString movie = QDir(dir).filePath(QStringLiteral("whole.mkv"));
    ASSERT_TRUE(makeMovie(movie, 60, QStringLiteral("32x24"), {"-r", "10", "-g", "5", "-c:v", "mpeg4", "-c:a", "libmp3lame"}));
    const QString base = QDir(dir).filePath(QStringLiteral("part.mkv"));
    ASSERT_TRUE(programs::run(QStringLiteral("mkvmerge"), {"-q", "-o", base, movie, "--split", "timestamps:1s,59s"}).ok());
    const auto part = [&](int n) { return jobs::partName(QDir(dir).filePath(QStringLiteral("part-001.mkv")), n); };
    const QStringList parts = jobs::existingParts(part);
    ASSERT_EQ(parts.size(), 3);
    EXPECT_LT(media::streams(parts.first()).picture.seconds, 1.2);
    EXPECT_LT(media::streams(parts.last()).picture.seconds, 1.2);
    EXPECT_EQ(splitsCheck(movie, part)(nullptr), QString());
    for (const QString& silenced : {parts.first(), parts.last()}) {
        SCOPED_TRACE(QFileInfo(silenced).fileName().toStdString());
        const QString kept = silenced + QStringLiteral(".kept");
        ASSERT_TRUE(QFile::rename(silenced, kept));
        ASSERT_TRUE(programs::run(QStringLiteral("ffmpeg"), {"-v", "error", "-i", kept, "-map", "0:v", "-c", "copy", silenced}).ok());
        ASSERT_FALSE(media::streams(silenced).sound.present);
        const QString stretch = silenced == parts.first() ? QStringLiteral("0:00.0 to 0:01.0") : QStringLiteral("0:59.0 to 1:00.0");
        EXPECT_EQ(splitsCheck(movie, part)(nullptr),
                  QStringLiteral("The part \"%1\" holds no sound, which the movie plays from %2.").arg(QFileInfo(silenced).fileName(), stretch));
        ASSERT_TRUE(QFile::remove(silenced) && QFile::rename(kept, silenced));
    }
    EXPECT_TRUE(noCanary(tmp));
}

// The three splits for real, on 60 s movies (tiny noisy pictures, so that they weigh more than the
// sound and several parts lie outside it; a key frame each second) whose sound starts at 24 s,
// stops at 18 s, or is missing: mkvmerge's parts of Matroska movies
// written by ffmpeg and by mkvmerge, avisplit's of AVI movies whose sound ffmpeg's writer moved to
// the start and whose stream header (mencoder's) starts it late, and sQTime's clips. Every part
// check passes; with the sound taken out of a part within the movie's sound, it fails.
TEST(PartsCheck, RealPartsOfMoviesWithLateShortOrNoSound)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = hostileFolder(tmp);
    auto at = [&](const QString& name) { return QDir(dir).filePath(name); };
    const QStringList picture{"-f", "lavfi", "-i", "testsrc=duration=60:size=64x48:rate=25"};
    const QStringList noise{"-vf", "noise=alls=30:allf=t"};
    auto sound = [](int seconds, int offset) {
        return QStringList{"-itsoffset", QString::number(offset), "-f", "lavfi", "-i", QStringLiteral("sine=duration=%1").arg(seconds)};
    };
    const QStringList kinds[] = {sound(36, 24), sound(18, 0), {}};   // late, short, none
    const char* kindNames[] = {"late", "short", "none"};
    const struct { const char* ext; QStringList codecs; } containers[] = {
        {"mkv", {"-c:v", "mpeg4", "-q:v", "2", "-g", "25", "-c:a", "libmp3lame"}},
        {"avi", {"-c:v", "mpeg4", "-q:v", "2", "-g", "25", "-c:a", "libmp3lame"}},
        {"mov", {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25", "-c:a", "aac"}},
    };
    QStringList movies;
    for (const auto& c : containers)
        for (int k = 0; k < 3; ++k) {
            movies << at(QStringLiteral("%1 sound.%2").arg(QLatin1String(kindNames[k]), QLatin1String(c.ext)));
            ASSERT_TRUE(ffmpegMakes(picture + kinds[k] + noise + c.codecs + QStringList{movies.last()})) << movies.last().toStdString();
        }
    // Other writers of late sound: mkvmerge, and mencoder's AVI with its sound's start in the header.
    movies << at(QStringLiteral("late sound by mkvmerge.mkv")) << at(QStringLiteral("late sound by mencoder.avi"));
    ASSERT_TRUE(programs::run(QStringLiteral("mkvmerge"), {"-q", "-o", movies.at(movies.size() - 2), at("late sound.mkv")}).ok());
    ASSERT_TRUE(ffmpegMakes(picture + sound(36, 0) + noise + containers[1].codecs + QStringList{at("early sound.avi")}));
    ASSERT_TRUE(programs::run(QStringLiteral("mencoder"), {"-really-quiet", "-oac", "copy", "-ovc", "copy", "-audio-delay", "24",
                                                          at("early sound.avi"), "-o", movies.last()}).ok());
    ASSERT_DOUBLE_EQ(std::round(media::streams(movies.last()).sound.start), 24);

    int stripped = 0;
    for (const QString& movie : movies) {
        SCOPED_TRACE(QFileInfo(movie).fileName().toStdString());
        const QString ext = QFileInfo(movie).suffix();
        // sQTime's clips of 15 s, or parts of a quarter of the movie.
        QString why;
        const std::function<QString(int)> part =
            splitAsTheToolsDo(movie, at(QStringLiteral("parts of ") + QFileInfo(movie).completeBaseName()), 15, 4, &why);
        ASSERT_TRUE(part) << why.toStdString();
        const QStringList parts = jobs::existingParts(part);
        ASSERT_GE(parts.size(), 3);
        EXPECT_EQ(splitsCheck(movie, part)(nullptr), QString());

        // The sound taken out of the part that holds the most of it.
        const media::Facts whole = media::streams(movie);
        if (!whole.sound.present || whole.sound.span() < 20) continue;
        int most = 0;
        double longest = 0;
        for (int i = 0; i < parts.size(); ++i) {
            const double s = media::streams(parts.at(i)).sound.span();
            if (s > longest) {
                most = i;
                longest = s;
            }
        }
        ASSERT_GT(longest, 5);
        const QString silent = at(QStringLiteral("silent.") + ext);
        ASSERT_TRUE(ffmpegMakes({"-i", parts.at(most), "-map", "0:v", "-c", "copy", silent}));
        ASSERT_TRUE(QFile::remove(parts.at(most)) && QFile::rename(silent, parts.at(most)));
        const QString told = splitsCheck(movie, part)(nullptr);
        EXPECT_TRUE(told.startsWith(QStringLiteral("The part \"%1\" holds no sound, which the movie plays from ").arg(QFileInfo(parts.at(most)).fileName())))
            << told.toStdString();
        ++stripped;
    }
    // Every movie with 36 s of sound: the three late ones ffmpeg wrote (its AVI's from the start),
    // mkvmerge's and mencoder's.
    EXPECT_EQ(stripped, 5);
    EXPECT_TRUE(noCanary(tmp));
}


// What the check reads of a file: the pictures in showing order (and their packets in decoding
// order) and the stretches of sound, from the packets, with a MOV's edit lists applied; AAC in
// Matroska (packets without lengths) plays from packet to packet, and where packets are missing, not
// across the gap. A stopped reading answers at once, not readable.
TEST(PartsCheck, WhatAFileShows)
{
    QTemporaryDir tmp;
    const QString mkv = tmp.filePath(QStringLiteral("m.mkv")), gap = tmp.filePath(QStringLiteral("gap.mkv")),
                  mp4 = tmp.filePath(QStringLiteral("m.mp4")), clip = tmp.filePath(QStringLiteral("clip.mov"));
    ASSERT_TRUE(makeMovie(mkv, 4, QStringLiteral("64x48"), {"-r", "25", "-c:v", "mpeg4", "-bf", "2", "-c:a", "aac"}));
    ASSERT_TRUE(ffmpegMakes({"-i", mkv, "-c", "copy", "-bsf:a", "noise=drop='between(pts*tb,1,1.999)'", gap}));
    ASSERT_TRUE(ffmpegMakes({"-i", mkv, "-c", "copy", mp4}));
    ASSERT_TRUE(media::Cutter(mp4).cut(1, 2, clip));

    const media::Shown whole = media::shown(mkv);
    ASSERT_TRUE(whole.readable);
    ASSERT_EQ(whole.pictureTracks[0].starts.size(), 100u);
    EXPECT_TRUE(std::is_sorted(whole.pictureTracks[0].starts.begin(), whole.pictureTracks[0].starts.end()));
    EXPECT_NEAR(whole.pictureTracks[0].frame, 0.04, 0.001);
    EXPECT_NEAR(whole.pictureTracks[0].end - whole.pictureTracks[0].starts.front(), 4, 0.002);
    ASSERT_EQ(whole.soundTracks[0].stretches.size(), 1u);
    EXPECT_NEAR(whole.soundTracks[0].stretches.front().to - whole.soundTracks[0].stretches.front().from, 4, 0.05);   // and the encoder's padding

    const media::Shown holed = media::shown(gap);
    ASSERT_EQ(holed.soundTracks[0].stretches.size(), 2u);
    EXPECT_NEAR(holed.soundTracks[0].stretches[0].to, 1, 0.03);
    EXPECT_NEAR(holed.soundTracks[0].stretches[1].from, 2, 0.03);

    // The clip from 1 s to 3 s: its pictures from its start, the last one shown to its edit's end,
    // and its sound cut to the stretch.
    const media::Shown cut = media::shown(clip);
    ASSERT_EQ(cut.pictureTracks[0].starts.size(), 50u);
    EXPECT_NEAR(cut.pictureTracks[0].starts.front(), 0, 0.001);
    EXPECT_TRUE(cut.pictureTracks[0].edited);
    EXPECT_NEAR(cut.pictureTracks[0].end, 2, 0.001);
    ASSERT_EQ(cut.soundTracks[0].stretches.size(), 1u);
    EXPECT_NEAR(cut.soundTracks[0].stretches.front().from, 0, 0.001);
    EXPECT_NEAR(cut.soundTracks[0].stretches.front().to, 2, 0.001);
    // And its packets in decoding order, those its edit list hides too: from a key frame on, each of
    // its pictures shown by one of them, the hidden ones by none.
    const auto& coded = cut.pictureTracks[0].coded;
    EXPECT_GT(coded.size(), 50u);
    ASSERT_FALSE(coded.empty());
    EXPECT_TRUE(coded.front().key);
    std::vector<int> shownBy(50, 0);
    for (const auto& c : coded)
        if (c.shown >= 0 && c.shown < 50) ++shownBy[size_t(c.shown)];
    EXPECT_EQ(std::count(shownBy.begin(), shownBy.end(), 1), 50);
    EXPECT_EQ(std::count_if(coded.begin(), coded.end(), [](const auto& c) { return c.shown >= 0; }), 50);

    const std::atomic_bool stopped{true};
    EXPECT_FALSE(media::shown(mkv, &stopped).readable);
}

// mkvmerge's parts of a 30 s movie (cut at 10 s and 20 s), then one part at a time with a stretch
// taken out (of its pictures, its sound or both; leaving a gap in its times or moving what follows
// up; 51 of its 250 pictures), repeated, or with its pictures moved against its sound, by ffmpeg's
// stream copy: each refused, naming the part and where in the movie.
TEST(PartsCheck, RealPartsWithAStretchTakenOutRepeatedOrMoved)
{
    QTemporaryDir tmp;
    const QString movie = tmp.filePath(QStringLiteral("movie.mkv"));
    ASSERT_TRUE(makeMovie(movie, 30, QStringLiteral("64x48"), {"-r", "25", "-g", "25", "-c:v", "mpeg4", "-c:a", "aac"}));
    ASSERT_TRUE(programs::run(QStringLiteral("mkvmerge"), {"-q", "-o", tmp.filePath(QStringLiteral("part.mkv")), movie, "--split", "timestamps:10s,20s"}).ok());
    const auto part = [&](int n) { return jobs::partName(tmp.filePath(QStringLiteral("part-001.mkv")), n); };
    ASSERT_EQ(jobs::existingParts(part).size(), 3);
    EXPECT_EQ(splitsCheck(movie, part)(nullptr), QString());

    const QString drop = QStringLiteral("noise=drop='between(pts*tb,%1,%2)'");
    const QString dropAndMoveUp = drop + QStringLiteral(",setts=ts='if(gte(PTS*TB,%2),TS-%3/TB,TS)'");
    struct Row {
        const char* what;
        int part;
        QStringList copy;   // ffmpeg's words between the part and the new file
        QString problem;
    };
    const Row rows[] = {
        {"the middle part's pictures from 4 s to 5 s", 2, {"-bsf:v", drop.arg(4).arg(4.999)},
         "The part \"part-002.mkv\" misses the movie's pictures from 0:14.0 to 0:15.0."},
        {"the first part's sound from 3 s to 5 s", 1, {"-bsf:a", drop.arg(3).arg(4.999)},
         "The part \"part-001.mkv\" misses the movie's sound from 0:03.0 to 0:05.0."},
        {"the last part's pictures and sound from 2 s to 3 s", 3, {"-bsf:v", drop.arg(2).arg(2.999), "-bsf:a", drop.arg(2).arg(2.999)},
         "The part \"part-003.mkv\" misses the movie's pictures from 0:22.0 to 0:23.0."},
        {"the middle part's pictures and sound from 4 s to 6 s, what follows moved up", 2,
         {"-bsf:v", dropAndMoveUp.arg(4).arg(5.999).arg(2), "-bsf:a", dropAndMoveUp.arg(4).arg(5.999).arg(2)},
         "The part \"part-002.mkv\" misses the movie's pictures from 0:14.0 to 0:16.0."},
        {"51 of the first part's 250 pictures", 1, {"-bsf:v", "noise=drop='eq(mod(n,5),2)+eq(n,4)'"},
         "The part \"part-001.mkv\" misses the movie's pictures from 0:00.10 to 0:00.14."},
        {"the last part's pictures 0.5 s late against its sound", 3, {"-bsf:v", "setts=ts=TS+0.5/TB"},
         "The part \"part-003.mkv\" plays its sound 0.50 s early against its pictures from 0:20.0 to 0:30.0."},
        {"the middle part's sound 0.2 s late against its pictures", 2, {"-bsf:a", "setts=ts=TS+0.2/TB"},
         "The part \"part-002.mkv\" plays its sound 0.20 s late against its pictures from 0:10.0 to 0:20.0."},
    };
    const QString changed = tmp.filePath(QStringLiteral("changed.mkv")), kept = tmp.filePath(QStringLiteral("kept.mkv"));
    auto tryWith = [&](int n, const QString& made, const QString& problem) {
        ASSERT_TRUE(QFile::rename(part(n), kept));
        ASSERT_TRUE(QFile::rename(made, part(n)));
        EXPECT_EQ(splitsCheck(movie, part)(nullptr), problem);
        ASSERT_TRUE(QFile::remove(part(n)) && QFile::rename(kept, part(n)));
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(ffmpegMakes(QStringList{"-i", part(r.part), "-map", "0", "-c", "copy"} + r.copy + QStringList{changed}));
        tryWith(r.part, changed, r.problem);
    }
    // The middle part's 4 s to 6 s shown again right after 6 s, joined by ffmpeg's concat.
    const QString list = tmp.filePath(QStringLiteral("list.txt"));
    ASSERT_TRUE(writeFile(list, QStringLiteral("file '%1'\noutpoint 6\nfile '%1'\ninpoint 4\n").arg(part(2)).toUtf8()));
    ASSERT_TRUE(ffmpegMakes({"-f", "concat", "-safe", "0", "-i", list, "-c", "copy", changed}));
    tryWith(2, changed, QStringLiteral("The part \"part-002.mkv\" repeats the movie's pictures from 0:14.0 to 0:16.0."));
}

// A screen recording (H.264 without B-frames, no sound) whose picture at 3.96 s is held until 7 s,
// in clips as the duration cutter writes them, made here by ffmpeg's stream copy: [0, 4), then
// three clips of 1 s inside the hold, each showing the held picture from its start (the pictures
// that lead to it in their stream hidden by the clip's edit list), then [7, 10). They pass; a last
// clip whose edit list hides its first second is refused. And the cutter's own clips of 5 s of such
// a movie with B-frames and sound, whose first clip shows the held picture to 7 s.
TEST(PartsCheck, ClipsOfAHeldPicture)
{
    QTemporaryDir tmp;
    const QString movie = tmp.filePath(QStringLiteral("held.mp4"));
    const QString held = QStringLiteral("testsrc2=s=64x48:r=25:d=10,select='not(between(t,3.99,6.99))'");
    ASSERT_TRUE(ffmpegMakes({"-f", "lavfi", "-i", held, "-fps_mode", "vfr", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "50", "-bf", "0", movie}));
    const auto clip = [&](int n) { return tools::clipPath(tmp.filePath(QStringLiteral("Clip.mov")), n); };
    // Each clip: the packets kept, their times moved back by `from`; the held picture, where the
    // clip starts within it, shown from 0 for `holds` seconds.
    auto makeClip = [&](int n, const QString& keep, double from, double holds) {
        QString times = QStringLiteral("setts=ts=TS-%1/TB").arg(from);
        if (holds > 0)
            times = QStringLiteral("setts=ts='if(gte(PTS*TB,3.95),0,TS-%1/TB)':duration='if(gte(PTS*TB,3.95),%2/TB,DURATION)'").arg(from).arg(holds);
        else if (from == 0)
            times = QStringLiteral("setts=duration='if(gte(PTS*TB,3.95),0.04/TB,DURATION)'");
        return ffmpegMakes({"-i", movie, "-map", "0:v", "-c", "copy", "-bsf:v", QStringLiteral("noise=drop='not(%1)',").arg(keep) + times,
                            "-avoid_negative_ts", "disabled", clip(n)});
    };
    ASSERT_TRUE(makeClip(1, "lt(pts*tb,3.99)", 0, 0));
    for (int n = 2; n <= 4; ++n) ASSERT_TRUE(makeClip(n, "between(pts*tb,1.99,3.99)", 2 + n, 1)) << n;
    ASSERT_TRUE(makeClip(5, "gte(pts*tb,6.99)", 7, 0));
    EXPECT_EQ(splitsCheck(movie, clip)(nullptr), QString());
    ASSERT_TRUE(QFile::rename(clip(5), tmp.filePath(QStringLiteral("last.mov"))));
    ASSERT_TRUE(ffmpegMakes({"-ss", "1", "-i", tmp.filePath(QStringLiteral("last.mov")), "-c", "copy", clip(5)}));
    EXPECT_EQ(splitsCheck(movie, clip)(nullptr), QStringLiteral("Nothing plays from 0:07.0 to 0:08.0, between the parts \"Clip_4.mov\" and \"Clip_5.mov\"."));

    const QString withSound = tmp.filePath(QStringLiteral("held b-frames.mp4"));
    ASSERT_TRUE(ffmpegMakes({"-f", "lavfi", "-i", held, "-f", "lavfi", "-i", "sine=d=10", "-fps_mode", "vfr", "-c:v", "libx264",
                             "-pix_fmt", "yuv420p", "-g", "50", "-bf", "2", "-c:a", "aac", withSound}));
    const auto cutterClip = [&](int n) { return tools::clipPath(tmp.filePath(QStringLiteral("Cut.mov")), n); };
    media::Cutter cutter(withSound);
    ASSERT_TRUE(cutter.cut(0, 5, cutterClip(1)));
    ASSERT_TRUE(cutter.cut(5, HUGE_VAL, cutterClip(2)));
    EXPECT_NEAR(media::shown(cutterClip(1)).pictureTracks.at(0).end, 7, 0.001);
    EXPECT_EQ(splitsCheck(withSound, cutterClip)(nullptr), QString());
}

// Movies with two sound tracks of different lengths, split for real; each passes:
// - a 40 s MOV whose first track (marked default) lasts 25 s and whose second lasts 40 s, and the same
//   with both marked default, in sQTime's clips of 7 s (those past 25 s without the first track);
// - the same as Matroska (MP3, and Vorbis, whose frames vary) in mkvmerge's parts;
// - a 60 s AVI with two MP3 tracks, the second mono at 192 kb/s and 0.5 s shorter, and AVIs whose
//   tracks (MP3, PCM) last 25 s and 40 s, in avisplit's parts.
// A clip remade without its second track where that track plays is refused.
TEST(PartsCheck, RealPartsOfMoviesWithTwoSoundTracks)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const auto at = [&](const QString& name) { return tmp.filePath(name); };
    const auto movie = [&](const QString& name, int seconds, double first, double second, const QStringList& codecs) {
        return ffmpegMakes(QStringList{"-f", "lavfi", "-i", QStringLiteral("testsrc=duration=%1:size=64x48:rate=25").arg(seconds), "-f", "lavfi", "-i",
                                       QStringLiteral("sine=frequency=440:duration=%1").arg(first), "-f", "lavfi", "-i",
                                       QStringLiteral("sine=frequency=660:duration=%1").arg(second), "-map", "0:v", "-map", "1:a", "-map", "2:a"}
                           + codecs + QStringList{at(name)});
    };
    const QStringList mov{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25", "-c:a", "aac"};
    const QStringList mpeg4{"-c:v", "mpeg4", "-g", "25", "-c:a", "libmp3lame"};
    ASSERT_TRUE(movie("first default.mov", 40, 25, 40, mov + QStringList{"-disposition:a:0", "default", "-disposition:a:1", "0"}));
    ASSERT_TRUE(movie("both default.mov", 40, 25, 40, mov + QStringList{"-disposition:a:0", "default", "-disposition:a:1", "default"}));
    ASSERT_TRUE(movie("two.mkv", 40, 25, 40, mpeg4));
    ASSERT_TRUE(movie("mono.avi", 60, 60, 59.5, mpeg4 + QStringList{"-ac:a:0", "2", "-ac:a:1", "1", "-b:a:1", "192k"}));
    ASSERT_TRUE(movie("25 and 40.avi", 40, 25, 40, mpeg4));
    ASSERT_TRUE(movie("vorbis.mkv", 40, 25, 40, {"-c:v", "mpeg4", "-g", "25", "-c:a", "libvorbis"}));
    ASSERT_TRUE(movie("pcm.avi", 40, 25, 40, {"-c:v", "mpeg4", "-g", "25", "-c:a", "pcm_s16le"}));

    const media::Shown read = media::shown(at("first default.mov"));
    ASSERT_EQ(read.pictureTracks.size(), 1u);
    ASSERT_EQ(read.soundTracks.size(), 2u);
    EXPECT_NEAR(read.soundTracks[0].stretches.back().to, 25, 0.05);
    EXPECT_NEAR(read.soundTracks[1].stretches.back().to, 40, 0.05);
    EXPECT_NEAR(read.soundTracks[0].frame, 1024.0 / 44100, 1e-6);

    for (const QString& name : {"first default.mov", "both default.mov", "two.mkv", "vorbis.mkv", "mono.avi", "25 and 40.avi", "pcm.avi"}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = at(name);
        QString why;
        const std::function<QString(int)> part =
            splitAsTheToolsDo(path, at(QStringLiteral("parts of ") + QFileInfo(path).completeBaseName()), 7, 6, &why);
        ASSERT_TRUE(part) << why.toStdString();
        ASSERT_GE(jobs::existingParts(part).size(), 3);
        EXPECT_EQ(splitsCheck(path, part)(nullptr), QString());
    }

    // The third clip (14 s to 21 s) without its second track.
    const auto clip = [&](int n) { return at(QStringLiteral("parts of first default_%1.mov").arg(n)); };
    ASSERT_TRUE(QFile::rename(clip(3), at("kept.mov")));
    ASSERT_TRUE(ffmpegMakes({"-i", at("kept.mov"), "-map", "0:v", "-map", "0:a:0", "-c", "copy", clip(3)}));
    EXPECT_EQ(splitsCheck(at("first default.mov"), clip)(nullptr), QStringLiteral("The part \"parts of first default_3.mov\" holds no second sound track, which the movie plays from 0:14.0 to 0:21.0."));
}

// The sync check holds to half a frame of the sound's codec and a tick, whatever the sound's longest
// packet: the cutter's clips of 3.2 s of a 15 s movie (H.264, AAC at 48 kHz: frames of 1024 samples,
// 21.3 ms), the second remade with its sound moved later by a few samples (which passes) and by 600,
// 1024 and 1100 (refused); and a movie whose sound holds a 5 s silence stored as one sample, and the
// same without it, the second clip's sound moved by 0.09 s (refused on both).
TEST(PartsCheck, SoundMovedAgainstItsPicturesByHalfAFrame)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const auto at = [&](const QString& name) { return tmp.filePath(name); };
    const QStringList codecs{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25", "-c:a", "aac", "-ar", "48000"};
    ASSERT_TRUE(ffmpegMakes(QStringList{"-f", "lavfi", "-i", "testsrc=duration=15:size=64x48:rate=25", "-f", "lavfi", "-i", "sine=duration=15"} + codecs
                            + QStringList{at("plain.mp4")}));
    ASSERT_TRUE(ffmpegMakes(QStringList{"-f", "lavfi", "-i", "testsrc=duration=15:size=64x48:rate=25", "-f", "lavfi", "-i", "sine=duration=10"} + codecs
                            + QStringList{at("short.mp4")}));
    // The sound from 5 s on moved 5 s later: the packet before holds the silence.
    ASSERT_TRUE(ffmpegMakes({"-i", at("short.mp4"), "-c", "copy", "-bsf:a", "setts=ts='if(gte(PTS*TB,5),TS+5/TB,TS)'", at("gap.mp4")}));
    const media::Shown gap = media::shown(at("gap.mp4"));
    ASSERT_EQ(gap.soundTracks.size(), 1u);
    EXPECT_NEAR(gap.soundTracks[0].frame, 1024.0 / 48000, 1e-6);

    // The movie's clips of 3.2 s (each cut where a picture and a sound frame start), the second with
    // its sound moved later by `by` seconds (the packets before that, hidden before, left out).
    const auto moved = [&](const QString& movie, double by) {
        const QString base = at(QFileInfo(movie).completeBaseName());
        const auto clip = [base](int n) { return base + QStringLiteral("_%1.mov").arg(n); };
        media::Cutter cutter(movie);
        for (int n = 1; n <= 5; ++n)
            if (!cutter.cut(3.2 * (n - 1), n < 5 ? 3.2 : HUGE_VAL, clip(n))) return QStringLiteral("not cut");
        if (by != 0) {
            const QString kept = base + QStringLiteral(" kept.mov");
            if ((QFile::exists(kept) && !QFile::remove(kept)) || !QFile::rename(clip(2), kept)
                || !ffmpegMakes({"-i", kept, "-itsoffset", QString::number(by, 'f', 6), "-i", kept, "-map", "0:v", "-map", "1:a", "-c", "copy", "-bsf:a",
                                 QStringLiteral("noise=drop='lt(pts*tb,%1)'").arg(by - 0.0001, 0, 'f', 6), clip(2)}))
                return QStringLiteral("not moved");
        }
        return splitsCheck(movie, clip)(nullptr);
    };
    const auto late = [](const QString& clip, double by) {
        const QString to = clip.startsWith(QLatin1String("gap")) ? QStringLiteral("0:05.0") : QStringLiteral("0:06.4");
        return QStringLiteral("The part \"%1\" plays its sound %2 s late against its pictures from 0:03.2 to %3.").arg(clip, QString::number(by, 'f', 2), to);
    };
    for (const int samples : {0, 24, 600, 1024, 1100}) {
        SCOPED_TRACE(samples);
        EXPECT_EQ(moved(at("plain.mp4"), samples / 48000.0), samples < 100 ? QString() : late("plain_2.mov", samples / 48000.0));
    }
    EXPECT_EQ(moved(at("gap.mp4"), 0), QString());
    EXPECT_EQ(moved(at("gap.mp4"), 0.09), late("gap_2.mov", 0.09));
    EXPECT_EQ(moved(at("plain.mp4"), 0.09), late("plain_2.mov", 0.09));
}

// ---- Packets at their places ----

namespace {

// The boxes of a MOV file: `visit(type, start of its content, end)` for each box in [from, to),
// descending into those that hold boxes; stops where `visit` returns false.
bool eachBox(const QByteArray& file, qint64 from, qint64 to, const std::function<bool(const QByteArray&, qint64, qint64)>& visit)
{
    static const QList<QByteArray> holders{"moov", "trak", "mdia", "edts", "minf", "stbl"};
    for (const Box& box : boxes(file, from, to)) {
        if (!visit(box.type, box.begin, box.end)) return false;
        if (holders.contains(box.type) && !eachBox(file, box.begin, box.end, visit)) return false;
    }
    return true;
}

// Moves the sound of a MOV file's sound track `soundTrack` (counted from 0) within its edit by
// `samples` at `rate`: the media time where the track's edit starts, written in the file, later by
// so much (the sound played that much earlier against the pictures), its stretch unchanged. As a
// muxer that misreads an encoder's delay writes it. False where the file holds no such edit.
bool moveSoundInItsEdit(const QString& path, int samples, int rate, int soundTrack = 0)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return false;
    QByteArray file = f.readAll();
    const auto be = [&](qint64 at, int bytes) { return qint64(bigEndian(file, at, bytes)); };
    const auto putBe = [&](qint64 at, int bytes, qint64 v) {
        for (int b = bytes - 1; b >= 0; --b, v >>= 8) file[at + b] = char(v & 0xff);
    };
    // Per track: its edit list, its handler and its media's time scale.
    qint64 elst = -1, timescale = 0;
    bool sound = false, done = false;
    int sounds = 0;
    const auto finishTrack = [&] {
        if (sound && elst >= 0 && timescale > 0 && sounds++ == soundTrack) {
            const int version = quint8(file[elst]);
            const int width = version == 1 ? 8 : 4;
            const qint64 count = be(elst + 4, 4);
            for (qint64 e = 0, at = elst + 8; e < count; ++e, at += 2 * width + 4) {
                qint64 media = be(at + width, width);
                if (width == 4) media = qint32(media);
                if (media < 0) continue;   // an empty edit: a delay
                putBe(at + width, width, media + std::llround(double(samples) * double(timescale) / rate));
                done = true;
                break;
            }
        }
        elst = -1;
        timescale = 0;
        sound = false;
    };
    eachBox(file, 0, file.size(), [&](const QByteArray& type, qint64 from, qint64) {
        if (type == "trak") finishTrack();
        if (type == "elst") elst = from;
        if (type == "hdlr") sound = sound || file.mid(from + 8, 4) == "soun";   // a MOV also has a data handler
        if (type == "mdhd") timescale = be(from + (quint8(file[from]) == 1 ? 20 : 12), 4);
        return true;
    });
    finishTrack();
    return done && f.seek(0) && f.write(file) == file.size();
}

quint32 le32(const QByteArray& b, qint64 at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 | quint32(quint8(b[at + 3])) << 24;
}

// The chunks of an AVI file outside its lists, in file order: where each header stands, its id and
// size, and whether it lies in a "movi" list.
struct RiffChunk {
    qint64 at = 0, size = 0;
    QByteArray id;
    bool inMovi = false;
};
std::vector<RiffChunk> riffChunks(const QByteArray& file)
{
    std::vector<RiffChunk> chunks;
    const std::function<void(qint64, qint64, bool)> walk = [&](qint64 from, qint64 to, bool movi) {
        for (qint64 at = from; at + 8 <= to;) {
            const QByteArray id = file.mid(at, 4);
            const qint64 size = le32(file, at + 4);
            if (at + 8 + size > to) return;
            if (id == "RIFF" || id == "LIST") walk(at + 12, at + 8 + size, movi || file.mid(at + 8, 4) == "movi");
            else chunks.push_back({at, size, id, movi});
            at += 8 + size + (size & 1);
        }
    };
    walk(0, file.size(), false);
    return chunks;
}

// Rewrites the bytes of an AVI file's sound chunks ("..wb" in its "movi" list) as one run, through
// `edit`, which must keep their count: the chunks and the file's times stay as they are.
bool editAviSound(const QString& path, const std::function<QByteArray(const QByteArray&)>& edit)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return false;
    QByteArray file = f.readAll();
    std::vector<std::pair<qint64, qint64>> chunks;   // each sound chunk's bytes: where, how many
    for (const RiffChunk& c : riffChunks(file))
        if (c.inMovi && c.id.endsWith("wb")) chunks.emplace_back(c.at + 8, c.size);
    QByteArray sound;
    for (const auto& [at, size] : chunks) sound += file.mid(at, size);
    const QByteArray edited = edit(sound);
    if (chunks.empty() || edited.size() != sound.size()) return false;
    qint64 from = 0;
    for (const auto& [at, size] : chunks) {
        file.replace(at, size, edited.mid(from, size));
        from += size;
    }
    return f.seek(0) && f.write(file) == file.size();
}

// Where each stream header (strh) of an AVI file's header list starts its fields, in order.
std::vector<qint64> aviStreamHeaders(const QByteArray& file)
{
    std::vector<qint64> found;
    const std::function<void(qint64, qint64)> walk = [&](qint64 from, qint64 to) {
        for (qint64 at = from; at + 8 <= to;) {
            const QByteArray id = file.mid(at, 4);
            const qint64 size = qint64(le32(file, at + 4));
            if (at + 8 + size > to) return;
            if ((id == "RIFF" || id == "LIST") && file.mid(at + 8, 4) != "movi") walk(at + 12, at + 8 + size);
            else if (id == "strh") found.push_back(at + 8);
            at += 8 + size + (size & 1);
        }
    };
    walk(0, file.size());
    return found;
}

// Adds `by` to where the AVI file's stream `stream` starts (its stream header's dwStart, in the
// units of its clock): the stream plays that many units later against the others.
bool aviStartMoved(const QString& path, int stream, qint64 by)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return false;
    QByteArray file = f.readAll();
    const std::vector<qint64> headers = aviStreamHeaders(file);
    if (size_t(stream) >= headers.size()) return false;
    const qint64 at = headers[size_t(stream)] + 28;
    const qint64 start = qint64(le32(file, at)) + by;
    if (start < 0) return false;
    for (int b = 0; b < 4; ++b) file[at + b] = char((start >> (8 * b)) & 0xff);
    return f.seek(0) && f.write(file) == file.size();
}

// FFmpeg's AVI writer starts every stream at 0, where avisplit's part says where each starts (its
// stream headers' dwStart): a copy `to` of `from` made by FFmpeg gets them back, stream by stream.
bool aviStartsCopied(const QString& from, const QString& to)
{
    QFile a(from), b(to);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadWrite)) return false;
    const QByteArray original = a.readAll();
    QByteArray copy = b.readAll();
    const std::vector<qint64> was = aviStreamHeaders(original), is = aviStreamHeaders(copy);
    if (was.size() != is.size() || was.empty()) return false;
    for (size_t s = 0; s < was.size(); ++s) copy.replace(is[s] + 28, 4, original.mid(was[s] + 28, 4));
    return b.seek(0) && b.write(copy) == copy.size();
}

} // namespace

// Clips of the duration cutter (cut at every 5 s of 30 s movies with 24 pictures a second; of 3.2 s
// of a 15 s movie whose sound holds a 5 s silence as one packet), one of them with its sound moved
// within its edit: the sound's stretch stays where it was, its packets are played earlier or later
// against the pictures. Each move beyond half a sound frame (and a tick) is refused, naming the clip,
// the track and the stretch, however the codec's frames lie against the pictures; a move within it
// passes. (A check of the sound's stretches alone passes them all.)
TEST(PartsCheck, SoundMovedWithinItsEditIsRefused)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const auto at = [&](const QString& name) { return tmp.filePath(name); };
    const QStringList picture{"-f", "lavfi", "-i", "testsrc=duration=30:size=64x48:rate=24"};
    const QStringList h264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "48"};
    const auto sine = [](int rate) { return QStringList{"-f", "lavfi", "-i", QStringLiteral("sine=frequency=330:duration=30:sample_rate=%1").arg(rate)}; };
    struct Movie {
        const char* name;
        QStringList make;
        int rate;
        double clip;
        int moved;                 // the clip whose sound moves (from 1)
        std::vector<int> refused;  // moves that are refused, in samples
        std::vector<int> passed;   // and those that pass
        // Where the moved clip's sound is told to sit off: its stretch, or less where the move makes it
        // end earlier.
        QString early = QStringLiteral("from 0:10.0 to 0:15.0."), late = early;
    };
    std::vector<Movie> movies{
        {"aac 48k.mov", picture + sine(48000) + h264 + QStringList{"-c:a", "aac"}, 48000, 5, 3, {600, 1024, -1024, -600, -1100}, {0, 300, -300}},
        {"mp3 44k.mov", picture + sine(44100) + h264 + QStringList{"-c:a", "libmp3lame"}, 44100, 5, 3, {1024, -1024, 1100, -1100}, {200}},
        {"mp3 22k.mov", picture + sine(22050) + h264 + QStringList{"-c:a", "libmp3lame"}, 22050, 5, 3, {500, -500, -600, -1024, -1100}, {-100}},
        {"ac3 48k.mp4", picture + sine(48000) + h264 + QStringList{"-c:a", "ac3"}, 48000, 5, 3, {1024, -1024, 1100, -1100}, {400}},
        // The first clip and the last: a move within the allowance leaves part of the movie's first or
        // last frame unplayed, which is no fault.
        {"aac first.mov", picture + sine(48000) + h264 + QStringList{"-c:a", "aac"}, 48000, 5, 1, {1024}, {300, -300, 500, -500},
         QStringLiteral("from 0:00.0 to 0:05.0.")},
        {"aac last.mov", picture + sine(48000) + h264 + QStringList{"-c:a", "aac"}, 48000, 5, 6, {-1024}, {300, -300, 500, -500},
         QStringLiteral("from 0:25.0 to 0:30.0.")},
    };
    // 15 s whose sound from 5 s on moved 5 s later: the packet before holds the silence.
    ASSERT_TRUE(ffmpegMakes({"-f", "lavfi", "-i", "testsrc=duration=15:size=64x48:rate=25", "-f", "lavfi", "-i", "sine=duration=10", "-c:v", "libx264",
                             "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25", "-c:a", "aac", "-ar", "48000", at("short.mp4")}));
    movies.push_back({"gap.mp4", {"-i", at("short.mp4"), "-c", "copy", "-bsf:a", "setts=ts='if(gte(PTS*TB,5),TS+5/TB,TS)'"}, 48000, 3.2, 4, {4320, -4320}, {},
                      QStringLiteral("from 0:10.0 to 0:12.8."), QStringLiteral("from 0:10.0 to 0:12.7.")});

    for (const Movie& m : movies) {
        SCOPED_TRACE(m.name);
        const QString movie = at(QLatin1String(m.name));
        ASSERT_TRUE(ffmpegMakes(m.make + QStringList{movie}));
        const QString base = at(QFileInfo(movie).completeBaseName());
        const auto clip = [base](int n) { return base + QStringLiteral("_%1.mov").arg(n); };
        media::Cutter cutter(movie);
        const int clips = int(std::ceil(media::streams(movie).picture.seconds / m.clip - 0.01));
        for (int n = 1; n <= clips; ++n) ASSERT_TRUE(cutter.cut(m.clip * (n - 1), n < clips ? m.clip : HUGE_VAL, clip(n))) << n;
        ASSERT_EQ(splitsCheck(movie, clip)(nullptr), QString());
        const QString moved = clip(m.moved), kept = base + QStringLiteral(" kept.mov");
        ASSERT_TRUE(QFile::copy(moved, kept));
        for (const bool refused : {true, false})
            for (const int samples : refused ? m.refused : m.passed) {
                SCOPED_TRACE(samples);
                ASSERT_TRUE(QFile::remove(moved) && QFile::copy(kept, moved));
                ASSERT_TRUE(moveSoundInItsEdit(moved, samples, m.rate));
                const QString told = splitsCheck(movie, clip)(nullptr);
                if (!refused) {
                    EXPECT_EQ(told, QString());
                    continue;
                }
                // Later in its media: played early.
                const QString sentence = QStringLiteral("The part \"%1\" plays its sound %2 s %3 against its pictures ")
                                             .arg(QFileInfo(moved).fileName(), QString::number(std::fabs(samples) / double(m.rate), 'f', 2),
                                                  samples > 0 ? QStringLiteral("early") : QStringLiteral("late"));
                EXPECT_EQ(told, sentence + (samples > 0 ? m.early : m.late));
            }
    }
}

// Parts that play the movie's sound packets elsewhere than the movie does, each refused naming the
// part, the track and the time:
// - the cutter's clip of a MOV with two sound tracks whose second lost its packets from 2 s to 5 s
//   (the MOV muxer stretches the packet before the gap over it);
// - a clip whose two sound tracks, of the same timing, are swapped, or marked the other way round;
// - mkvmerge's parts of a still picture with sound (one picture each 10 s), one part playing 1 s of
//   the sound again where it should play the second before, and one with 1 s of sound moved.
TEST(PartsCheck, SoundPacketsElsewhere)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const auto at = [&](const QString& name) { return tmp.filePath(name); };
    const QString two = at("two.mov");
    ASSERT_TRUE(ffmpegMakes({"-f", "lavfi", "-i", "testsrc=duration=14:size=64x48:rate=25", "-f", "lavfi", "-i", "sine=frequency=440:duration=14",
                             "-f", "lavfi", "-i", "sine=frequency=660:duration=14", "-map", "0:v", "-map", "1:a", "-map", "2:a", "-c:v", "libx264",
                             "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25", "-c:a", "aac", "-disposition:a:0", "default",
                             "-disposition:a:1", "0", two}));
    const auto clip = [&](int n) { return at(QStringLiteral("two_%1.mov").arg(n)); };
    media::Cutter cutter(two);
    ASSERT_TRUE(cutter.cut(0, 7, clip(1)));
    ASSERT_TRUE(cutter.cut(7, HUGE_VAL, clip(2)));
    ASSERT_EQ(splitsCheck(two, clip)(nullptr), QString());
    const QString kept = at("kept.mov");
    const auto remade = [&](int n, const QStringList& copy) {
        return (!QFile::exists(kept) || QFile::remove(kept)) && QFile::rename(clip(n), kept)
               && ffmpegMakes(QStringList{"-i", kept} + copy + QStringList{"-c", "copy", clip(n)});
    };
    const auto restore = [&](int n) { return QFile::remove(clip(n)) && QFile::rename(kept, clip(n)); };

    ASSERT_TRUE(remade(1, {"-map", "0", "-bsf:a:1", "noise=drop='between(pts*tb,2,4.999)'"}));
    EXPECT_EQ(splitsCheck(two, clip)(nullptr), QStringLiteral("The part \"two_1.mov\" misses the movie's second sound track from 0:02.0 to 0:05.0."));
    ASSERT_TRUE(restore(1));
    ASSERT_TRUE(remade(2, {"-map", "0:v", "-map", "0:a:1", "-map", "0:a:0", "-disposition:a:0", "default", "-disposition:a:1", "0"}));
    EXPECT_EQ(splitsCheck(two, clip)(nullptr),
              QStringLiteral("The part \"two_2.mov\" plays the movie's second sound track in place of its first sound track from 0:07.0 to 0:14.0."));
    ASSERT_TRUE(restore(2));
    // Its tracks in their places, the second marked to be played in place of the first.
    ASSERT_TRUE(remade(2, {"-map", "0", "-disposition:a:0", "0", "-disposition:a:1", "default"}));
    EXPECT_EQ(splitsCheck(two, clip)(nullptr),
              QStringLiteral("The part \"two_2.mov\" marks its first sound track not to be played, where the movie marks it to be."));
    ASSERT_TRUE(restore(2));

    // The still picture: mkvmerge's parts at 10 s and 20 s.
    const QString still = at("still.mkv");
    ASSERT_TRUE(ffmpegMakes({"-f", "lavfi", "-i", "testsrc=duration=30:size=64x48:rate=0.1", "-f", "lavfi", "-i", "sine=frequency=440:duration=30",
                             "-c:v", "mpeg4", "-g", "1", "-c:a", "libmp3lame", still}));
    ASSERT_TRUE(programs::run(QStringLiteral("mkvmerge"), {"-q", "-o", at("still part.mkv"), still, "--split", "timestamps:10s,20s"}).ok());
    const auto part = [&](int n) { return jobs::partName(at("still part-001.mkv"), n); };
    ASSERT_EQ(jobs::existingParts(part).size(), 3);
    ASSERT_EQ(splitsCheck(still, part)(nullptr), QString());
    // A MOV whose tone is silent from 12 s to 14 s (its AAC packets there all alike), in the cutter's
    // clips of 10 s; and an AVI of a rising tone in MP3, in avisplit's parts.
    const QString silence = at("silence.mov");
    ASSERT_TRUE(ffmpegMakes({"-f", "lavfi", "-i", "testsrc=duration=20:size=64x48:rate=25", "-f", "lavfi", "-i", "sine=frequency=440:duration=20:sample_rate=48000",
                             "-af", "volume=enable='between(t,12,14)':volume=0", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25",
                             "-c:a", "aac", silence}));
    const auto silenceClip = [&](int n) { return at(QStringLiteral("silence_%1.mov").arg(n)); };
    media::Cutter silenceCutter(silence);
    ASSERT_TRUE(silenceCutter.cut(0, 10, silenceClip(1)));
    ASSERT_TRUE(silenceCutter.cut(10, HUGE_VAL, silenceClip(2)));
    ASSERT_EQ(splitsCheck(silence, silenceClip)(nullptr), QString());
    const QString avi = at("rising.avi");
    ASSERT_TRUE(ffmpegMakes({"-f", "lavfi", "-i", "testsrc=duration=30:size=64x48:rate=25", "-f", "lavfi", "-i",
                             "aevalsrc='sin(2*PI*(200+20*t)*t)':d=30:s=44100", "-c:v", "mpeg4", "-g", "25", "-c:a", "libmp3lame", avi}));
    QString why;
    const auto aviPart = splitAsTheToolsDo(avi, at("rising part"), 0, 0, &why);
    ASSERT_TRUE(aviPart) << why.toStdString();
    ASSERT_GE(jobs::existingParts(aviPart).size(), 3);
    ASSERT_EQ(splitsCheck(avi, aviPart)(nullptr), QString());
    const QString aviFrom = QStringLiteral("0:%1.0").arg(int(std::lround(media::streams(aviPart(1)).picture.seconds)) + 2, 2, 10, QLatin1Char('0'));
    const QString aviTo = QStringLiteral("0:%1.0").arg(int(std::lround(media::streams(aviPart(1)).picture.seconds)) + 3, 2, 10, QLatin1Char('0'));

    // The second part of each, its sound remade from pieces of its own (times of the part), or
    // copied by ffmpeg with packets dropped:
    // - the still picture's second from 3 s played again in place of the next, and the seconds from
    //   3 s and from 4 s swapped;
    // - the MOV's second of silence from 2 s played twice (the rest later);
    // - the AVI's second from 2 s dropped (the rest earlier).
    struct Row {
        const char* what;
        QString movie;
        std::function<QString(int)> part;
        std::vector<std::pair<double, double>> pieces;
        QStringList copy;   // else ffmpeg's words between the part and the new file
        QString problem;
        // The pieces' sound moved by so many seconds as it is joined to the part's pictures (AAC
        // joined by ffmpeg's concat keeps its encoder's delay as sound).
        double by = 0;
    };
    const Row rows[] = {
        {"a repeat, then a hole", still, part, {{0, 4}, {3, 4}, {5, 10}}, {}, "The part \"still part-002.mkv\" repeats the movie's sound from 0:13.0 to 0:14.0."},
        {"two seconds swapped", still, part, {{0, 3}, {4, 5}, {3, 4}, {5, 10}}, {},
         "The part \"still part-002.mkv\" plays the movie's sound from 0:14.0 to 0:15.0 at 0:13.0."},
        {"a second of silence twice", silence, silenceClip, {{0, 3}, {2, 10}}, {}, "The part \"silence_2.mov\" repeats the movie's sound from 0:12.0 to 0:13.0.",
         -1024.0 / 48000},
        {"a second dropped from an AVI", avi, aviPart, {}, {"-bsf:a", "noise=drop='between(pts*tb,2,2.999)'"},
         QStringLiteral("The part \"rising part-002.avi\" misses the movie's sound from %1 to %2.").arg(aviFrom, aviTo)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const QString ext = QFileInfo(r.part(2)).suffix(), kept = at(QStringLiteral("kept.") + ext);
        ASSERT_TRUE(QFile::rename(r.part(2), kept));
        if (r.pieces.empty()) {
            ASSERT_TRUE(ffmpegMakes(QStringList{"-i", kept, "-map", "0", "-c", "copy"} + r.copy + QStringList{r.part(2)}));
            // Where avisplit starts each stream, kept: the edit is the packets dropped alone.
            if (ext == QLatin1String("avi")) ASSERT_TRUE(aviStartsCopied(kept, r.part(2)));
        } else {
            QString list;
            for (const auto& [from, to] : r.pieces) list += QStringLiteral("file '%1'\ninpoint %2\noutpoint %3\n").arg(kept).arg(from).arg(to);
            ASSERT_TRUE(writeFile(at("list.txt"), list.toUtf8()));
            ASSERT_TRUE(ffmpegMakes({"-f", "concat", "-safe", "0", "-i", at("list.txt"), "-map", "0:a", "-c", "copy", at("sound.mka")}));
            ASSERT_TRUE(ffmpegMakes({"-i", kept, "-itsoffset", QString::number(r.by, 'f', 6), "-i", at("sound.mka"), "-map", "0:v", "-map", "1:a", "-c",
                                     "copy", r.part(2)}));
            ASSERT_TRUE(QFile::remove(at("sound.mka")));
        }
        EXPECT_EQ(splitsCheck(r.movie, r.part)(nullptr), r.problem);
        ASSERT_TRUE(QFile::remove(r.part(2)) && QFile::rename(kept, r.part(2)));
    }
}

// PCM sound, whose packets each file groups its own way (a MOV's chunks, an AVI's; the cutter
// shortens the packet a cut goes through), judged by the places its samples choose:
// - the cutter's clips of a MOV with 16-bit and 24-bit stereo at 48 kHz, one clip's sound moved
//   within its edit: the clips' stamps count samples exactly, so any move (24 samples, half a
//   millisecond, on) is refused, naming the clip, the track and the stretch;
// - a clip whose two PCM tracks, of the same timing, are swapped;
// - mkvmerge's parts of a PCM Matroska movie;
// - avisplit's parts of a PCM AVI, one of them remade (its sound regrouped by FFmpeg's AVI writer)
//   as it is, with a stretch of its sound taken out, and with one played twice.
// (A check of the sound's stretches alone passes the swap, the lost and the repeated stretch, and a
// move of 100 samples later, and tells the other moves as a few samples missing at the clip's end.)
TEST(PartsCheck, PcmSoundJudgedByItsSamples)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const auto at = [&](const QString& name) { return tmp.filePath(name); };
    const QStringList picture{"-f", "lavfi", "-i", "testsrc=duration=15:size=64x48:rate=24"};
    const QStringList h264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "48"};
    const auto noise = [](int seed) {
        return QStringList{"-f", "lavfi", "-i", QStringLiteral("anoisesrc=duration=15:color=pink:amplitude=0.3:sample_rate=48000:seed=%1").arg(seed)};
    };
    for (const char* codec : {"pcm_s16le", "pcm_s24le"}) {
        SCOPED_TRACE(codec);
        const QString movie = at(QStringLiteral("%1.mov").arg(QLatin1String(codec)));
        ASSERT_TRUE(ffmpegMakes(picture + noise(1) + h264 + QStringList{"-c:a", codec, "-ac", "2", movie}));
        const QString base = at(QFileInfo(movie).completeBaseName());
        const auto clip = [base](int n) { return base + QStringLiteral("_%1.mov").arg(n); };
        media::Cutter cutter(movie);
        for (int n = 1; n <= 3; ++n) ASSERT_TRUE(cutter.cut(5.0 * (n - 1), n < 3 ? 5 : HUGE_VAL, clip(n))) << n;
        ASSERT_EQ(splitsCheck(movie, clip)(nullptr), QString());
        const QString kept = base + QStringLiteral(" kept.mov");
        ASSERT_TRUE(QFile::copy(clip(2), kept));
        for (const int samples : {24, -24, 100, -100, 600, -600, 1100, -1100}) {
            SCOPED_TRACE(samples);
            ASSERT_TRUE(QFile::remove(clip(2)) && QFile::copy(kept, clip(2)));
            ASSERT_TRUE(moveSoundInItsEdit(clip(2), samples, 48000));
            const QString told = splitsCheck(movie, clip)(nullptr);
            // Under a hundredth of a second, in milliseconds.
            const double by = std::abs(samples) / 48000.0;
            EXPECT_EQ(told, QStringLiteral("The part \"%1\" plays its sound %2 %3 against its pictures from 0:05.0 to 0:10.0.")
                                .arg(QFileInfo(clip(2)).fileName(),
                                     by < 0.005 ? QStringLiteral("%1 ms").arg(std::lround(by * 1000)) : QString::number(by, 'f', 2) + QStringLiteral(" s"),
                                     samples > 0 ? QStringLiteral("early") : QStringLiteral("late")));
        }
    }

    // Two PCM tracks swapped in the second clip.
    const QString two = at("two.mov");
    ASSERT_TRUE(ffmpegMakes(picture + noise(1) + noise(2)
                            + QStringList{"-map", "0:v", "-map", "1:a", "-map", "2:a", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                          "-c:a", "pcm_s16le", "-disposition:a:0", "default", "-disposition:a:1", "0", two}));
    const auto twoClip = [&](int n) { return at(QStringLiteral("two_%1.mov").arg(n)); };
    media::Cutter twoCutter(two);
    ASSERT_TRUE(twoCutter.cut(0, 7, twoClip(1)));
    ASSERT_TRUE(twoCutter.cut(7, HUGE_VAL, twoClip(2)));
    ASSERT_EQ(splitsCheck(two, twoClip)(nullptr), QString());
    ASSERT_TRUE(QFile::rename(twoClip(2), at("two kept.mov")));
    ASSERT_TRUE(ffmpegMakes({"-i", at("two kept.mov"), "-map", "0:v", "-map", "0:a:1", "-map", "0:a:0", "-disposition:a:0", "default",
                             "-disposition:a:1", "0", "-c", "copy", twoClip(2)}));
    EXPECT_EQ(splitsCheck(two, twoClip)(nullptr),
              QStringLiteral("The part \"two_2.mov\" plays the movie's second sound track in place of its first sound track from 0:07.0 to 0:15.0."));

    // avisplit's parts of a PCM AVI; the second with its sound's bytes moved within its chunks, its
    // chunks and times kept: half a second from 1 s on taken out (the rest earlier, its last half
    // second played twice), or played twice (the rest later).
    const QString avi = at("pcm.avi");
    ASSERT_TRUE(ffmpegMakes({"-f", "lavfi", "-i", "testsrc=duration=20:size=64x48:rate=25", "-f", "lavfi", "-i",
                             "anoisesrc=duration=20:color=pink:amplitude=0.3:sample_rate=48000:seed=3", "-c:v", "mpeg4", "-g", "25", "-c:a",
                             "pcm_s16le", "-ac", "2", avi}));
    QString why;
    // mkvmerge's parts of the same as Matroska pass: its PCM laced in blocks, whose frames the
    // libraries place a whole millisecond apart (21 ms for 1024 samples).
    const QString mkv = at("pcm.mkv");
    ASSERT_TRUE(ffmpegMakes({"-i", avi, "-c", "copy", mkv}));
    const auto mkvPart = splitAsTheToolsDo(mkv, at("pcm mkv part"), 0, 0, &why);
    ASSERT_TRUE(mkvPart) << why.toStdString();
    ASSERT_GE(jobs::existingParts(mkvPart).size(), 3);
    EXPECT_EQ(splitsCheck(mkv, mkvPart)(nullptr), QString());
    const auto part = splitAsTheToolsDo(avi, at("pcm part"), 0, 0, &why);
    ASSERT_TRUE(part) << why.toStdString();
    ASSERT_GE(jobs::existingParts(part).size(), 3);
    ASSERT_EQ(splitsCheck(avi, part)(nullptr), QString());
    const double partFrom = media::streams(part(1)).picture.seconds;
    ASSERT_TRUE(QFile::copy(part(2), at("kept.avi")));
    constexpr int kSecond = 48000 * 4, kHalf = kSecond / 2;
    const auto clockOf = [](double seconds) {
        const int tenths = int(std::lround(seconds * 10));
        return QStringLiteral("%1:%2.%3").arg(tenths / 600).arg(tenths / 10 % 60, 2, 10, QLatin1Char('0')).arg(tenths % 10);
    };
    struct Row { const char* what; std::function<QByteArray(const QByteArray&)> edit; QString problem; };
    const Row rows[] = {
        {"half a second taken out", [](const QByteArray& b) { return b.left(kSecond) + b.mid(kSecond + kHalf) + b.right(kHalf); },
         QStringLiteral("The part \"pcm part-002.avi\" misses the movie's sound from %1 to %2.")},
        {"half a second played twice", [](const QByteArray& b) { return b.left(kSecond + kHalf) + b.mid(kSecond, b.size() - kSecond - kHalf); },
         QStringLiteral("The part \"pcm part-002.avi\" repeats the movie's sound from %1 to %2.")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(QFile::remove(part(2)) && QFile::copy(at("kept.avi"), part(2)));
        ASSERT_TRUE(editAviSound(part(2), r.edit));
        const QString told = splitsCheck(avi, part)(nullptr);
        EXPECT_EQ(told, r.problem.arg(clockOf(partFrom + 1), clockOf(partFrom + 1.5)));
    }
}

// Each track a part holds is shown as the movie's that it holds: turned, shaped and marked alike
// (subtitles, data and timecode: test_parts_others).
TEST(PartsCheck, EachTrackShownAsTheMovies)
{
    media::Shown movie = shows(0, 20, 0, 20);
    pictures(movie).look.turn = 90;
    pictures(movie).look.pixelAspect = 8.0 / 9;
    pictures(movie).look.marked = sound(movie).look.marked = true;
    const auto clip = [&](double from, double to) {
        media::Shown c = clipOf(movie, from, to);
        c.pictureTracks.front().look = pictures(movie).look;
        c.soundTracks.front().look = sound(movie).look;
        return c;
    };
    const QList<media::Shown> clips{clip(0, 10), clip(10, 20)};
    ASSERT_EQ(problem(movie, clips), QString());
    const auto changed = [&](const std::function<void(media::Shown&)>& change) {
        QList<media::Shown> parts = clips;
        change(parts[1]);
        return problem(movie, parts);
    };
    EXPECT_EQ(changed([](media::Shown& c) { pictures(c).look.turn = 0; }),
              QStringLiteral("The part \"b.mkv\" shows its picture turned 0°, the movie turned 90°."));
    EXPECT_EQ(changed([](media::Shown& c) { pictures(c).look.mirrored = true; }),
              QStringLiteral("The part \"b.mkv\" shows its picture mirrored and turned 90°, the movie turned 90°."));
    EXPECT_EQ(changed([](media::Shown& c) { pictures(c).look.pixelAspect = 1; }),
              QStringLiteral("The part \"b.mkv\" gives its picture pixels 1.000 times as wide as high, the movie 0.889."));
    EXPECT_EQ(changed([](media::Shown& c) { sound(c).look.marked = false; }),
              QStringLiteral("The part \"b.mkv\" marks its sound not to be played, where the movie marks it to be."));

    // For real: the cutter's clips, the second remade with its picture turned, or of another shape.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString real = tmp.filePath(QStringLiteral("movie.mov"));
    ASSERT_TRUE(makeMovie(real, 6, QStringLiteral("64x48"), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25", "-c:a", "aac"}));
    const auto part = [&](int n) { return tmp.filePath(QStringLiteral("movie_%1.mov").arg(n)); };
    media::Cutter cutter(real);
    ASSERT_TRUE(cutter.cut(0, 3, part(1)));
    ASSERT_TRUE(cutter.cut(3, HUGE_VAL, part(2)));
    ASSERT_EQ(splitsCheck(real, part)(nullptr), QString());
    struct Row { QStringList copy; QString problem; };
    const Row rows[] = {
        {{"-metadata:s:v:0", "rotate=90"}, "The part \"movie_2.mov\" shows its picture turned 90°, the movie turned 0°."},
        {{"-aspect", "8:3"}, "The part \"movie_2.mov\" gives its picture pixels 2.000 times as wide as high, the movie 1.000."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.copy.join(' ').toStdString());
        const QString kept = tmp.filePath(QStringLiteral("kept.mov"));
        ASSERT_TRUE(QFile::rename(part(2), kept));
        ASSERT_TRUE(ffmpegMakes(QStringList{"-i", kept, "-map", "0", "-c", "copy"} + r.copy + QStringList{part(2)}));
        EXPECT_EQ(splitsCheck(real, part)(nullptr), r.problem);
        ASSERT_TRUE(QFile::remove(part(2)) && QFile::rename(kept, part(2)));
    }
}

// What a part lacks is told of that part, that track and that stretch: a clip remade without the
// second of three sound tracks of the same timing (not the third: the packets tell which it holds);
// and mkvmerge's middle part missing, the last one in its place: nothing plays there, between the
// parts around it.
TEST(PartsCheck, WhatAPartLacksIsNamed)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const auto at = [&](const QString& name) { return tmp.filePath(name); };
    QStringList make{"-f", "lavfi", "-i", "testsrc=duration=12:size=64x48:rate=25"};
    for (const char* hz : {"440", "550", "660"}) make << "-f" << "lavfi" << "-i" << QStringLiteral("sine=frequency=%1:duration=12").arg(QLatin1String(hz));
    make << "-map" << "0:v" << "-map" << "1:a" << "-map" << "2:a" << "-map" << "3:a" << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-pix_fmt"
         << "yuv420p" << "-g" << "25" << "-c:a" << "aac" << at("three.mov");
    ASSERT_TRUE(ffmpegMakes(make));
    const auto clip = [&](int n) { return at(QStringLiteral("three_%1.mov").arg(n)); };
    media::Cutter cutter(at("three.mov"));
    ASSERT_TRUE(cutter.cut(0, 6, clip(1)));
    ASSERT_TRUE(cutter.cut(6, HUGE_VAL, clip(2)));
    ASSERT_EQ(splitsCheck(at("three.mov"), clip)(nullptr), QString());
    ASSERT_TRUE(QFile::rename(clip(2), at("kept.mov")));
    ASSERT_TRUE(ffmpegMakes({"-i", at("kept.mov"), "-map", "0:v", "-map", "0:a:0", "-map", "0:a:2", "-c", "copy", clip(2)}));
    EXPECT_EQ(splitsCheck(at("three.mov"), clip)(nullptr),
              QStringLiteral("The part \"three_2.mov\" holds no second sound track, which the movie plays from 0:06.0 to 0:12.0."));

    const QString movie = at("movie.mkv");
    ASSERT_TRUE(makeMovie(movie, 30, QStringLiteral("64x48"), {"-r", "25", "-g", "25", "-c:v", "mpeg4", "-c:a", "libmp3lame"}));
    ASSERT_TRUE(programs::run(QStringLiteral("mkvmerge"), {"-q", "-o", at("part.mkv"), movie, "--split", "timestamps:10s,20s"}).ok());
    const auto part = [&](int n) { return jobs::partName(at("part-001.mkv"), n); };
    ASSERT_EQ(jobs::existingParts(part).size(), 3);
    ASSERT_TRUE(QFile::remove(part(2)) && QFile::rename(part(3), part(2)));
    EXPECT_EQ(splitsCheck(movie, part)(nullptr), QStringLiteral("Nothing plays from 0:10.0 to 0:20.0, between the parts \"part-001.mkv\" and \"part-002.mkv\"."));
}

// ---- Exact times ----

// A movie of pictures at `fps` whose times its container keeps in whole ticks of `num`/`den` s
// (Matroska's milliseconds, a MOV track's timescale, an AVI's frames), each rounded to the nearest
// tick, and the parts a split makes of it from the cuts given (picture numbers): each part's times
// the movie's less its first picture's, in the same ticks, as mkvmerge, the cutter and avisplit
// write them. Its sound: stretches from the first picture to the end.
struct Ticked {
    media::Shown movie;
    QList<media::Shown> parts;
};
Ticked ticked(double fps, int64_t num, int64_t den, int pictures, const std::vector<int>& cuts)
{
    const auto tickOf = [&](int k) { return std::llround(double(k) / fps * double(den) / double(num)); };
    const auto file = [&](int from, int to) {
        media::Shown s;
        s.readable = true;
        media::Shown::Pictures& p = s.pictureTracks.emplace_back();
        p.half = media::ExactTime::halfTick(num, den);
        p.frame = 1 / fps;
        for (int k = from; k < to; ++k) {
            const int64_t t = tickOf(k) - tickOf(from);
            p.times.push_back(media::ExactTime::ofTicks(t, num, den));
            p.starts.push_back(p.times.back().toSeconds());
            p.bytes.push_back(uint64_t(1000 + k));
        }
        p.end = media::ExactTime::ofTicks(tickOf(to) - tickOf(from), num, den).toSeconds();
        media::Shown::Sound& sound = s.soundTracks.emplace_back();
        sound.frame = sound.packet = kFrame;
        sound.stretches = {{0, p.end}};
        return s;
    };
    Ticked t{file(0, pictures), {}};
    int from = 0;
    for (const int cut : cuts) {
        t.parts << file(from, cut);
        from = cut;
    }
    t.parts << file(from, pictures);
    return t;
}

// Parts of movies at many frame rates in their containers' ticks pass, wherever the cuts lie
// (Matroska's rounded milliseconds at 60 fps once laid a part a picture off); a picture swapped
// with its neighbour, with one 50 later, or replaced by another's bytes, is refused at its own time,
// in each container's ticks.
TEST(PartsCheck, EachPictureAtItsOwnExactTime)
{
    const struct { const char* container; int64_t num, den; } bases[] = {{"mkv", 1, 1000}, {"mov", 1, 90000}, {"avi", 0, 0}};
    for (const auto& b : bases)
        for (const double fps : {24000.0 / 1001, 24.0, 25.0, 30000.0 / 1001, 48.0, 59.94, 60.0, 120000.0 / 1001, 120.0}) {
            SCOPED_TRACE(QStringLiteral("%1 at %2").arg(QLatin1String(b.container)).arg(fps).toStdString());
            // An AVI counts its pictures: one tick a picture.
            const int64_t num = b.num ? b.num : (fps == std::round(fps) ? 1 : 1001), den = b.den ? b.den : std::llround(fps * double(num));
            const Ticked t = ticked(fps, num, den, 1000, {97, 301, 302, 555, 810});
            EXPECT_EQ(problem(t.movie, t.parts), QString());
        }
    // The swaps, in the second part (pictures 301 on), at 25 fps: its picture 100 is the movie's at 16.04 s.
    for (const auto& b : bases) {
        SCOPED_TRACE(b.container);
        const int64_t num = b.num ? b.num : 1, den = b.den ? b.den : 25;
        const Ticked t = ticked(25, num, den, 1000, {301});
        const auto with = [&](const std::function<void(std::vector<uint64_t>&)>& change) {
            QList<media::Shown> parts = t.parts;
            change(parts[1].pictureTracks.front().bytes);
            return problem(t.movie, parts);
        };
        EXPECT_EQ(with([](std::vector<uint64_t>& b) { std::swap(b[100], b[101]); }),
                  QStringLiteral("The part \"b.mkv\" shows the movie's picture of 0:16.08 at 0:16.04."));
        EXPECT_EQ(with([](std::vector<uint64_t>& b) { std::swap(b[100], b[150]); }),
                  QStringLiteral("The part \"b.mkv\" shows the movie's picture of 0:18.04 at 0:16.04."));
        EXPECT_EQ(with([](std::vector<uint64_t>& b) { b[100] = b[300]; }), QStringLiteral("The part \"b.mkv\" shows the movie's picture of 0:24.04 at 0:16.04."));
        EXPECT_EQ(with([](std::vector<uint64_t>& b) { b[100] = 7; }), QStringLiteral("The part \"b.mkv\" shows a picture at 0:16.0 that is none of the movie's."));
    }
}

// No parts, a check asked to stop, and what the check says of short stretches and moves.
TEST(PartsCheck, NoPartsAStopAndShortStretches)
{
    const media::Shown movie = shows(0, 30, 0, 30);
    EXPECT_EQ(tools::partsProblem(movie, {}, {}, tools::CutLoss::None), QStringLiteral("The split made no part."));
    const QList<media::Shown> cut{shows(0, 10, 0, 10), shows(10, 20, 10, 20), shows(20, 30, 20, 30)};
    std::atomic_bool stop{true};
    EXPECT_EQ(tools::partsProblem(movie, cut, {"a", "b", "c"}, tools::CutLoss::None, &stop), QStringLiteral("The check was stopped."));
    stop = false;
    EXPECT_EQ(tools::partsProblem(movie, cut, {"a", "b", "c"}, tools::CutLoss::None, &stop), QString());
    // A single picture lost: told to the hundredth, never as an empty stretch.
    QList<media::Shown> parts = cut;
    parts[1] = without(cut[1], 4, 4.04, true, false);
    EXPECT_EQ(problem(movie, parts), QStringLiteral("The part \"b.mkv\" misses the movie's pictures from 0:14.00 to 0:14.04."));
}

// ---- Sound against pictures, and what the check says of it ----

namespace {

// What a file shows as shows() gives it, its sound in packets of 25 ms (from the movie's 0:00.0 on),
// each told by its place in the movie: a codec's frames, which the check finds by their bytes.
constexpr double kPacket = 0.025;
media::Shown framed(double from, double to, double soundFrom, double soundTo)
{
    media::Shown s = shows(from, to, soundFrom, soundTo);
    const double origin = std::min(from >= 0 ? from : HUGE_VAL, soundFrom);
    media::Shown::Sound& track = sound(s);
    track.frame = track.packet = kPacket;
    track.framed = true;
    for (qint64 k = std::llround(soundFrom / kPacket); double(k) * kPacket < soundTo - 1e-6; ++k)
        track.packets.push_back({double(k) * kPacket - origin, double(k + 1) * kPacket - origin, uint64_t(5000 + k), {}});
    return s;
}

// The file's sound packets that the movie plays from `from` to `to`, played `by` seconds later; the
// file's time line starts at `origin` of the movie's.
media::Shown packetsMoved(media::Shown s, double origin, double from, double to, double by)
{
    for (media::Packet& p : sound(s).packets)
        if (p.from + origin >= from - 1e-6 && p.from + origin < to - 1e-6) {
            p.from += by;
            p.to += by;
        }
    return s;
}

// The sound chunks of an AVI file as one run of bytes.
QByteArray aviSound(const QString& path)
{
    QByteArray run;
    editAviSound(path, [&](const QByteArray& b) {
        run = b;
        return b;
    });
    return run;
}

} // namespace

// What the check says names the part, the track and the movie's times, each told so that what is
// wrong shows: a stretch played at another time to the decimal that tells that time from the
// movie's; a part that repeats a stretch of both its pictures and its sound as repeating it (its
// sound agrees with its pictures); a clip that lacks sound from where it held it, before its pictures
// (a movie whose sound starts 3 s before its pictures, cut by the duration cutter).
TEST(PartsCheck, TheWordsShowWhatIsWrong)
{
    const media::Shown movie = framed(0, 30, 0, 30);
    const QList<media::Shown> cut{framed(0, 10, 0, 10), framed(10, 20, 10, 20), framed(20, 30, 20, 30)};
    const media::Shown early = shows(3, 15, 0, 15);
    struct Row {
        const char* what;
        media::Shown movie;
        QList<media::Shown> parts;
        QString problem;
    };
    const Row rows[] = {
        {"as cut", movie, cut, ""},
        {"0.1 s of the first part's sound played 30 ms late", movie, {packetsMoved(cut[0], 0, 9.1, 9.2, 0.03), cut[1], cut[2]},
         "The part \"a.mkv\" plays the movie's sound from 0:09.10 to 0:09.20 at 0:09.13."},
        {"the middle part's sound from 2 s on 13 ms late", movie, {cut[0], packetsMoved(cut[1], 10, 12, 20, 0.013), cut[2]},
         "The part \"b.mkv\" plays the movie's sound from 0:12.00 to 0:20.00 at 0:12.01."},
        {"the last part a renamed copy of the one before", movie, {cut[0], cut[1], cut[1]},
         "The part \"c.mkv\" repeats the movie's pictures from 0:10.0 to 0:20.0."},
        {"sound 3 s before the pictures, in clips", early, {shows(3, 8, 0, 8), shows(8, 15, 8, 15)}, ""},
        {"sound 3 s before the pictures, the first clip without it", early, {shows(3, 8), shows(8, 15, 8, 15)},
         "The part \"a.mkv\" holds no sound, which the movie plays from 0:00.0 to 0:08.0."},
    };
    for (const Row& r : rows) EXPECT_EQ(problem(r.movie, r.parts), r.problem) << r.what;
}

// avisplit's parts of AVI movies (MPEG-4 pictures, 25 a second with a key frame every 1.2 s, where a
// sound frame starts too), the middle part's sound moved against its pictures: inside its chunks
// (its bytes moved on, the movie's sound from the part before or after it taking the place left), or
// by its stream header's start. An AVI's times are exact counts of each stream's clock, so a move
// of more than half a codec frame is refused: MP3 at 48 kHz by one frame (24 ms), PCM by 1,000
// samples and by one (a sample is its frame). The parts as avisplit writes them pass. Then a part
// that is a renamed copy of the one before, of avisplit's and of mkvmerge's: told as a repeat, its
// sound and pictures agreeing; and a movie whose sound starts 3 s before its pictures, in the duration
// cutter's clips, the first one remade without sound: told from where that clip held sound.
TEST(PartsCheck, AviSoundAtItsExactCount)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const auto at = [&](const QString& name) { return tmp.filePath(name); };
    const QStringList picture{"-f", "lavfi", "-i", "testsrc=duration=12:size=64x48:rate=25"};
    const QStringList mpeg4{"-c:v", "mpeg4", "-g", "30"};
    const QString tone = QStringLiteral("aevalsrc='sin(2*PI*(200+20*t)*t)':d=12:s=48000");
    // The encoder's first frame (its delay) in the first chunk, as the AVI writer puts it, the
    // pictures not moved for it: each part's sound starts with its pictures.
    ASSERT_TRUE(ffmpegMakes(picture + QStringList{"-f", "lavfi", "-i", tone} + mpeg4
                            + QStringList{"-c:a", "libmp3lame", "-b:a", "128k", "-avoid_negative_ts", "disabled", at("mp3.avi")}));
    ASSERT_TRUE(ffmpegMakes(picture + QStringList{"-f", "lavfi", "-i", "anoisesrc=duration=12:color=pink:amplitude=0.3:sample_rate=48000:seed=5"} + mpeg4
                            + QStringList{"-c:a", "pcm_s16le", "-ac", "2", at("pcm.avi")}));
    // Tenths of a second as the check tells them.
    const auto clockOf = [](double seconds) {
        const int tenths = int(std::lround(seconds * 10));
        return QStringLiteral("%1:%2.%3").arg(tenths / 600).arg(tenths / 10 % 60, 2, 10, QLatin1Char('0')).arg(tenths % 10);
    };
    struct Edit {
        const char* what;
        std::function<bool(const QString& part, const QByteArray& before, const QByteArray& after)> edit;   // the sound around the part
        QString off;   // how far, and which way, it is told
    };
    const auto inChunks = [](int bytes) {
        return [bytes](const QString& part, const QByteArray& before, const QByteArray& after) {
            return editAviSound(part, [&](const QByteArray& b) { return bytes > 0 ? before.right(bytes) + b.left(b.size() - bytes) : b.mid(-bytes) + after.left(-bytes); });
        };
    };
    const auto byStart = [](int units) { return [units](const QString& part, const QByteArray&, const QByteArray&) { return aviStartMoved(part, 1, units); }; };
    const struct {
        const char* movie;
        int frame;   // its codec's frame, in bytes
        std::vector<Edit> edits;
    } movies[] = {
        // MP3 at 128 kb/s and 48 kHz: frames of 384 bytes, one a chunk; its header counts frames.
        {"mp3", 384, {{"a frame later in its chunks", inChunks(384), "0.02 s late"}, {"a frame earlier in its chunks", inChunks(-384), "0.02 s early"},
                 {"a frame later by its start", byStart(1), "0.02 s late"}}},
        // 16-bit stereo: 4 bytes a sample.
        {"pcm", 4, {{"1,000 samples later", inChunks(4000), "0.02 s late"}, {"1,000 samples earlier", inChunks(-4000), "0.02 s early"},
                 {"a sample later", inChunks(4), "0.02 ms late"}, {"a sample earlier", inChunks(-4), "0.02 ms early"}}},
    };
    for (const auto& m : movies) {
        SCOPED_TRACE(m.movie);
        const QString movie = at(QStringLiteral("%1.avi").arg(QLatin1String(m.movie)));
        QString why;
        const auto part = splitAsTheToolsDo(movie, at(QStringLiteral("%1 part").arg(QLatin1String(m.movie))), 0, 0, &why);
        ASSERT_TRUE(part) << why.toStdString();
        ASSERT_GE(jobs::existingParts(part).size(), 3);
        ASSERT_EQ(splitsCheck(movie, part)(nullptr), QString());
        const QByteArray before = aviSound(part(1)), after = aviSound(part(3));
        ASSERT_EQ(before.size() % m.frame, 0);
        ASSERT_EQ(after.size() % m.frame, 0);
        const double from = media::streams(part(1)).picture.seconds, to = from + media::streams(part(2)).picture.seconds;
        ASSERT_TRUE(QFile::copy(part(2), at("kept.avi")));
        for (const Edit& e : m.edits) {
            SCOPED_TRACE(e.what);
            ASSERT_TRUE(QFile::remove(part(2)) && QFile::copy(at("kept.avi"), part(2)));
            ASSERT_TRUE(e.edit(part(2), before, after));
            EXPECT_EQ(splitsCheck(movie, part)(nullptr), QStringLiteral("The part \"%1\" plays its sound %2 against its pictures from %3 to %4.")
                                                                   .arg(QFileInfo(part(2)).fileName(), e.off, clockOf(from), clockOf(to)));
        }
        ASSERT_TRUE(QFile::remove(part(2)) && QFile::rename(at("kept.avi"), part(2)));
        // The third part a copy of the second.
        ASSERT_TRUE(QFile::rename(part(3), at("kept.avi")) && QFile::copy(part(2), part(3)));
        EXPECT_EQ(splitsCheck(movie, part)(nullptr),
                  QStringLiteral("The part \"%1\" repeats the movie's pictures from %2 to %3.").arg(QFileInfo(part(3)).fileName(), clockOf(from), clockOf(to)));
        ASSERT_TRUE(QFile::remove(part(3)) && QFile::rename(at("kept.avi"), part(3)));
    }

    // mkvmerge's parts of the MP3 movie, cut at its key frames at 4.8 s and 9.6 s, the third a copy of
    // the second.
    ASSERT_TRUE(ffmpegMakes({"-i", at("mp3.avi"), "-c", "copy", at("mp3.mkv")}));
    ASSERT_TRUE(programs::run(QStringLiteral("mkvmerge"), {"-q", "-o", at("mkv part.mkv"), at("mp3.mkv"), "--split", "timestamps:4.8s,9.6s"}).ok());
    const auto mkvPart = [&](int n) { return jobs::partName(at("mkv part-001.mkv"), n); };
    ASSERT_EQ(jobs::existingParts(mkvPart).size(), 3);
    ASSERT_EQ(splitsCheck(at("mp3.mkv"), mkvPart)(nullptr), QString());
    ASSERT_TRUE(QFile::remove(mkvPart(3)) && QFile::copy(mkvPart(2), mkvPart(3)));
    EXPECT_EQ(splitsCheck(at("mp3.mkv"), mkvPart)(nullptr), QStringLiteral("The part \"mkv part-003.mkv\" repeats the movie's pictures from 0:04.8 to 0:09.6."));

    // Sound from 0:00, pictures from 0:03 (the time line the cutter counts its clips on).
    const QString early = at("early.mov");
    ASSERT_TRUE(ffmpegMakes({"-itsoffset", "3", "-f", "lavfi", "-i", "testsrc=duration=12:size=64x48:rate=25", "-f", "lavfi", "-i", "sine=duration=15",
                             "-fps_mode", "passthrough", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25", "-c:a", "aac", early}));
    const auto clip = [&](int n) { return at(QStringLiteral("early_%1.mov").arg(n)); };
    media::Cutter cutter(early);
    for (int n = 1; n <= 3; ++n) ASSERT_TRUE(cutter.cut(5.0 * (n - 1), n < 3 ? 5 : HUGE_VAL, clip(n))) << n;
    ASSERT_EQ(splitsCheck(early, clip)(nullptr), QString());
    ASSERT_TRUE(QFile::rename(clip(1), at("kept.mov")));
    ASSERT_TRUE(ffmpegMakes({"-i", at("kept.mov"), "-map", "0:v", "-c", "copy", clip(1)}));
    EXPECT_EQ(splitsCheck(early, clip)(nullptr), QStringLiteral("The part \"early_1.mov\" holds no sound, which the movie plays from 0:00.0 to 0:08.0."));
}

// ---- Real parts edited packet by packet ----

namespace {

void putLe32(QByteArray& file, qint64 at, quint32 v)
{
    for (int b = 0; b < 4; ++b, v >>= 8) file[at + b] = char(v & 0xff);
}
void putBe(QByteArray& file, qint64 at, int bytes, quint64 v)
{
    for (int b = bytes - 1; b >= 0; --b, v >>= 8) file[at + b] = char(v & 0xff);
}

// Empties the picture chunk `nth` (from the end where negative) of an AVI file, as a writer that
// lost its bytes leaves it (its size 0, its bytes a JUNK chunk), or removes it (the whole chunk
// JUNK): its index entry alike.
bool editAviPicture(const QString& path, int nth, bool removed)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return false;
    QByteArray file = f.readAll();
    const auto picture = [](const QByteArray& id) { return id.startsWith("00") && (id.endsWith("dc") || id.endsWith("db")); };
    std::vector<qint64> chunks;   // each picture chunk's header
    qint64 index = -1;            // the contents of idx1
    for (const RiffChunk& c : riffChunks(file)) {
        if (c.inMovi && picture(c.id)) chunks.push_back(c.at);
        else if (c.id == "idx1") index = c.at + 8;
    }
    const qint64 k = nth >= 0 ? nth : qint64(chunks.size()) + nth;
    if (k < 0 || k >= qint64(chunks.size())) return false;
    const qint64 at = chunks[size_t(k)], size = qint64(le32(file, at + 4));
    if (removed) {
        file.replace(at, 4, "JUNK");
    } else {
        if (size < 8) return false;
        putLe32(file, at + 4, 0);
        file.replace(at + 8, 4, "JUNK");
        putLe32(file, at + 12, quint32(size + (size & 1) - 8));
    }
    if (index >= 0) {
        qint64 seen = -1;
        for (qint64 e = index; e + 16 <= index + qint64(le32(file, index - 4)); e += 16) {
            if (!picture(file.mid(e, 4)) || ++seen != k) continue;
            if (removed) file.replace(e, 4, "JUNK");
            else putLe32(file, e + 12, 0);
            break;
        }
    }
    return f.seek(0) && f.write(file) == file.size();
}

// A picture sample of a MOV file: its bytes, its length and composition offset (its track's
// ticks), and whether the file marks it as a sync sample.
struct MovSample {
    QByteArray bytes;
    qint64 length = 0, offset = 0;
    bool sync = true;
};

// Rewrites the samples of a MOV file's picture track through `edit`, which may drop, change or add
// some and move where the track's edit list starts in its media (`editStart`, ticks). The samples
// go into a new media box at the file's end, one a chunk, under a new sample table. False where the
// file does not lie as our cutter writes it (its movie box after its media).
bool editMovPictures(const QString& path, const std::function<void(std::vector<MovSample>&, qint64& editStart)>& edit)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return false;
    QByteArray file = f.readAll();
    const auto be = [&](qint64 at, int bytes) { return qint64(bigEndian(file, at, bytes)); };
    const auto child = [&](qint64 from, qint64 to, const QByteArray& type) {
        for (const Box& b : boxes(file, from, to))
            if (b.type == type) return b;
        return Box{QByteArray(), -1, -1};
    };
    const Box none{QByteArray(), -1, -1};
    Box moov = none;
    for (const Box& b : boxes(file, 0, file.size())) {
        if (b.type == "moov") moov = b;
        if (b.type == "mdat" && moov.begin >= 0) return false;
    }
    if (moov.begin < 0) return false;
    // The first picture track, and the boxes down to its sample table.
    Box trak = none, mdia = none, minf = none, stbl = none;
    bool found = false;
    for (const Box& t : boxes(file, moov.begin, moov.end)) {
        if (t.type != "trak") continue;
        mdia = child(t.begin, t.end, "mdia");
        const Box hdlr = child(mdia.begin, mdia.end, "hdlr");
        if (hdlr.begin < 0 || file.mid(hdlr.begin + 8, 4) != "vide") continue;
        trak = t;
        minf = child(mdia.begin, mdia.end, "minf");
        stbl = child(minf.begin, minf.end, "stbl");
        found = stbl.begin >= 0;
        break;
    }
    if (!found) return false;
    QByteArray stsd;
    Box stts = none, ctts = none, stss = none, stsc = none, stsz = none, stco = none;
    bool wide = false;
    for (const Box& b : boxes(file, stbl.begin, stbl.end)) {
        if (b.type == "stsd") stsd = file.mid(b.begin - 8, b.end - b.begin + 8);
        if (b.type == "stts") stts = b;
        if (b.type == "ctts") ctts = b;
        if (b.type == "stss") stss = b;
        if (b.type == "stsc") stsc = b;
        if (b.type == "stsz") stsz = b;
        if (b.type == "stco" || b.type == "co64") {
            stco = b;
            wide = b.type == "co64";
        }
    }
    if (stsd.isEmpty() || stts.begin < 0 || stsc.begin < 0 || stsz.begin < 0 || stco.begin < 0) return false;
    // Every sample: its size and where it lies (its chunk's place, the samples before it there).
    const qint64 count = be(stsz.begin + 8, 4), fixed = be(stsz.begin + 4, 4);
    std::vector<MovSample> samples(static_cast<size_t>(count));
    const qint64 chunks = be(stco.begin + 4, 4), runs = be(stsc.begin + 4, 4);
    qint64 s = 0;
    for (qint64 c = 0; c < chunks && s < count; ++c) {
        qint64 perChunk = 0;
        for (qint64 r = 0; r < runs && be(stsc.begin + 8 + 12 * r, 4) <= c + 1; ++r) perChunk = be(stsc.begin + 8 + 12 * r + 4, 4);
        qint64 at = wide ? be(stco.begin + 8 + 8 * c, 8) : be(stco.begin + 8 + 4 * c, 4);
        for (qint64 k = 0; k < perChunk && s < count; ++k, ++s) {
            const qint64 size = fixed ? fixed : be(stsz.begin + 12 + 4 * s, 4);
            samples[size_t(s)].bytes = file.mid(at, size);
            at += size;
        }
    }
    s = 0;
    for (qint64 r = 0; r < be(stts.begin + 4, 4); ++r)
        for (qint64 n = be(stts.begin + 8 + 8 * r, 4); n > 0 && s < count; --n) samples[size_t(s++)].length = be(stts.begin + 12 + 8 * r, 4);
    s = 0;
    for (qint64 r = 0; ctts.begin >= 0 && r < be(ctts.begin + 4, 4); ++r)
        for (qint64 n = be(ctts.begin + 8 + 8 * r, 4); n > 0 && s < count; --n) samples[size_t(s++)].offset = qint32(be(ctts.begin + 12 + 8 * r, 4));
    if (stss.begin >= 0) {
        for (MovSample& m : samples) m.sync = false;
        for (qint64 r = 0; r < be(stss.begin + 4, 4); ++r)
            if (const qint64 n = be(stss.begin + 8 + 4 * r, 4); n >= 1 && n <= count) samples[size_t(n - 1)].sync = true;
    }
    // The track's edit list: where its first edit of media starts.
    const Box edts = child(trak.begin, trak.end, "edts");
    const Box elst = edts.begin >= 0 ? child(edts.begin, edts.end, "elst") : none;
    qint64 mediaAt = -1, editStart = 0;
    if (elst.begin >= 0) {
        const int width = quint8(file[elst.begin]) == 1 ? 8 : 4;
        for (qint64 e = 0, at = elst.begin + 8; e < be(elst.begin + 4, 4); ++e, at += 2 * width + 4) {
            const qint64 media = width == 4 ? qint64(qint32(be(at + width, 4))) : be(at + width, 8);
            if (media < 0) continue;
            mediaAt = at + width;
            editStart = media;
            break;
        }
    }
    const qint64 before = editStart;
    edit(samples, editStart);
    if (editStart != before) {
        if (mediaAt < 0) return false;
        putBe(file, mediaAt, quint8(file[elst.begin]) == 1 ? 8 : 4, quint64(editStart));
    }
    // The new sample table: its description, then the samples' times, marks, sizes and places.
    const auto box = [](const char* type, const QByteArray& contents) {
        QByteArray b(4, 0);
        putBe(b, 0, 4, quint64(contents.size() + 8));
        return b + QByteArray(type) + contents;
    };
    const auto word = [](quint64 v, int bytes = 4) {
        QByteArray b(bytes, 0);
        putBe(b, 0, bytes, v);
        return b;
    };
    const auto runsOf = [&](const std::function<qint64(const MovSample&)>& value) {
        QByteArray entries;
        qint64 n = 0;
        for (size_t k = 0; k < samples.size(); ++k) {
            if (k > 0 && value(samples[k]) == value(samples[k - 1])) continue;
            qint64 same = 1;
            while (k + size_t(same) < samples.size() && value(samples[k + size_t(same)]) == value(samples[k])) ++same;
            entries += word(quint64(same)) + word(quint64(quint32(value(samples[k]))));
            ++n;
        }
        return word(0) + word(quint64(n)) + entries;
    };
    QByteArray table = stsd + box("stts", runsOf([](const MovSample& m) { return m.length; }));
    if (ctts.begin >= 0) table += box("ctts", file.mid(ctts.begin, 4) + runsOf([](const MovSample& m) { return m.offset; }).mid(4));
    QByteArray sync;
    qint64 syncs = 0;
    for (size_t k = 0; k < samples.size(); ++k)
        if (samples[k].sync) sync += word(k + 1), ++syncs;
    if (stss.begin >= 0) table += box("stss", word(0) + word(quint64(syncs)) + sync);
    table += box("stsc", word(0) + word(1) + word(1) + word(1) + word(1));
    QByteArray sizes;
    for (const MovSample& m : samples) sizes += word(quint64(m.bytes.size()));
    table += box("stsz", word(0) + word(0) + word(samples.size()) + sizes);
    const qint64 places = 8 + table.size() + 8 + 8;   // where the places start in the table's box
    table += box("co64", word(0) + word(samples.size()) + QByteArray(qsizetype(8 * samples.size()), 0));
    table = box("stbl", table);
    const qint64 delta = table.size() - (stbl.end - stbl.begin + 8);
    const qint64 tableAt = stbl.begin - 8;
    file.replace(tableAt, stbl.end - tableAt, table);
    for (const Box& holder : {moov, trak, mdia, minf}) putBe(file, holder.begin - 8, 4, quint64(be(holder.begin - 8, 4) + delta));
    QByteArray media;
    qint64 at = file.size() + 8;
    for (size_t k = 0; k < samples.size(); ++k) {
        putBe(file, tableAt + places + 8 * qint64(k), 8, quint64(at));
        at += samples[k].bytes.size();
        media += samples[k].bytes;
    }
    file += box("mdat", media);
    return f.resize(0) && f.seek(0) && f.write(file) == file.size();
}

} // namespace

// Real parts of each split (our cutter's MOV clips, mkvmerge's Matroska parts, avisplit's AVI parts)
// of small movies, edited packet by packet as a faulty splitter or a damaged copy leaves them: a
// clip whose hidden lead-in key frame (the picture before its start that its first pictures are
// decoded from) is dropped or holds another key frame's bytes, a part without its first key frame, an
// AVI part whose key-frame chunk is emptied or removed, a part without its last pictures (closed
// groups, or none of B-frames: no cut loses a picture). Each is refused, naming the part. Parts of
// movies with open groups, whose streams have leading pictures (H.264 with open-gop, MPEG-4 with
// B-frames in AVI and in Matroska, HEVC from x265), pass as the splits cut them.
TEST(PartsCheck, RealPartsEditedPacketByPacket)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = hostileFolder(tmp);
    const auto at = [&](const QString& name) { return QDir(dir).filePath(name); };
    const QStringList picture{"-f", "lavfi", "-i", "testsrc2=s=96x72:r=25:d=6,noise=alls=30:allf=t"};
    const QStringList h264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25"};
    const QStringList openGop{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-x264-params",
                              "open-gop=1:keyint=24:min-keyint=24:bframes=2:b-adapt=0:scenecut=0"};
    struct Movie {
        const char* name;
        QStringList codecs;   // ffmpeg's words
        bool leading;         // its stream has leading pictures (open groups)
        // The movie it is copied from: by mkvmerge where `codecs` is empty, else by ffmpeg's stream
        // copy with `codecs`.
        const char* from = nullptr;
        double clip = 1.5;   // sQTime's clips' length
    };
    const Movie movies[] = {
        {"closed b-frames.mov", h264 + QStringList{"-bf", "3"}, false},
        {"no b-frames.mov", h264 + QStringList{"-bf", "0"}, false},
        {"closed b-frames.mkv", h264 + QStringList{"-bf", "3"}, false},
        {"mpeg4 no b-frames.avi", {"-c:v", "mpeg4", "-q:v", "3", "-bf", "0", "-g", "25"}, false},
        // Packed B-frames (pictures that move less, which Xvid codes with B-frames): the one shown
        // before a key frame rides in its I picture's chunk, and the stand-in after it carries the key
        // frame's mark too.
        {"xvid packed.avi", {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=6,noise=alls=15:allf=t", "-map", "1", "-c:v", "libxvid", "-bf", "2", "-g", "24", "-b:v", "3000k"}, false},
        {"open gop.mkv", openGop, true},
        {"open gop.mov", openGop, true},
        {"open gop cut at its key frames.mov", openGop, true, nullptr, 0.96},
        {"mpeg4 b-frames.avi", {"-c:v", "mpeg4", "-q:v", "3", "-bf", "2", "-g", "25"}, true},
        {"mpeg4 b-frames by mkvmerge.mkv", {}, true, "mpeg4 b-frames.avi"},
        {"hevc.mkv", {"-c:v", "libx265", "-x265-params", "log-level=none:keyint=25"}, true},
        // No key frame after the first: recovery points, which the file marks as key frames, each
        // whole a few pictures on.
        {"intra refresh.mov", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-x264-params", "intra-refresh=1:keyint=25"}, false},
        // Clips a second long, each ending where the next clip's key frame starts: each keeps that key
        // frame and its leading (RASL) pictures, shown at its end.
        {"hevc.mp4", {"-c:v", "libx265", "-x265-params", "log-level=none:keyint=25:min-keyint=25:scenecut=0"}, true, nullptr, 1.0},
        // A movie that starts after its first key frame: its first part starts where it does.
        {"no first key frame.mkv", {"-map", "0", "-c", "copy", "-bsf:v", "noise=drop='eq(n,0)'"}, false, "closed b-frames.mkv"},
    };
    std::map<QString, std::function<QString(int)>> parts;
    for (const Movie& m : movies) {
        SCOPED_TRACE(m.name);
        const QString movie = at(QString::fromLatin1(m.name));
        if (m.from && m.codecs.isEmpty())
            ASSERT_TRUE(programs::run(QStringLiteral("mkvmerge"), {"-q", "-o", movie, at(QString::fromLatin1(m.from))}).ok());
        else if (m.from)
            ASSERT_TRUE(ffmpegMakes(QStringList{"-i", at(QString::fromLatin1(m.from))} + m.codecs + QStringList{movie}));
        else
            ASSERT_TRUE(ffmpegMakes(picture + m.codecs + QStringList{movie}));
        const media::Shown shown = media::shown(movie);
        ASSERT_EQ(shown.pictureTracks.size(), 1u);
        const auto& coded = shown.pictureTracks[0].coded;
        ASSERT_EQ(coded.size(), shown.pictureTracks[0].starts.size());
        EXPECT_EQ(std::any_of(coded.begin(), coded.end(), [](const auto& c) { return c.leads; }), m.leading);
        QString why;
        parts[QString::fromLatin1(m.name)] = splitAsTheToolsDo(movie, at(QStringLiteral("part of ") + QFileInfo(movie).completeBaseName()), m.clip, 4, &why);
        ASSERT_TRUE(parts[QString::fromLatin1(m.name)]) << why.toStdString();
        ASSERT_GE(jobs::existingParts(parts[QString::fromLatin1(m.name)]).size(), 3);
        EXPECT_EQ(splitsCheck(movie, parts[QString::fromLatin1(m.name)])(nullptr), QString());
    }

    // Matroska parts remade by ffmpeg's stream copy through a bit stream filter.
    const auto remade = [&](const QString& filter) {
        return [filter, &at](const QString& part) {
            const QString changed = at(QStringLiteral("changed.") + QFileInfo(part).suffix());
            return ffmpegMakes({"-i", part, "-map", "0", "-c", "copy", "-bsf:v", filter, changed}) && QFile::remove(part) && QFile::rename(changed, part);
        };
    };
    const auto lastTwoDropped = [&](const QString& part) {
        const std::vector<double> starts = media::shown(part).pictureTracks.at(0).starts;
        return starts.size() > 2 && remade(QStringLiteral("noise=drop='gte(pts*tb,%1)'").arg(starts[starts.size() - 2] - 0.0005, 0, 'f', 4))(part);
    };
    const auto clipEdit = [](const std::function<bool(std::vector<MovSample>&, qint64&)>& change) {
        return [change](const QString& clip) {
            bool changed = false;
            return editMovPictures(clip, [&](std::vector<MovSample>& s, qint64& editStart) { changed = change(s, editStart); }) && changed;
        };
    };
    // The last n packets of a clip dropped, where they are leading pictures of the next clip's key
    // frame (after its last key frame in decoding order, shown before it).
    const auto leadingDropped = [&](int n) {
        return clipEdit([n](std::vector<MovSample>& s, qint64&) {
            const auto key = std::find_if(s.rbegin(), s.rend(), [](const MovSample& m) { return m.sync; });
            if (key == s.rend() || key - s.rbegin() < n) return false;
            s.erase(s.end() - n, s.end());
            return true;
        });
    };
    // The last recovery point (of its picture's NAL units) after the clip's first sample and shown at
    // or before its edit's start: marked as a key frame, or the samples before it dropped.
    const auto leadInRecovery = [&](bool marked) {
        return clipEdit([marked](std::vector<MovSample>& s, qint64& editStart) {
            size_t last = 0;
            qint64 at = 0, dropped = 0;
            for (size_t k = 0; k < s.size(); at += s[k].length, ++k) {
                const auto* d = reinterpret_cast<const uint8_t*>(s[k].bytes.constData());
                const media::nal::Picture p = media::nal::pictureOf(d, size_t(s[k].bytes.size()), 4, false);
                if (k > 0 && p.recovery > 0 && at + s[k].offset <= editStart) {
                    last = k;
                    dropped = at;
                }
            }
            if (last == 0) return false;
            if (marked) {
                s[last].sync = true;
                return true;
            }
            s.erase(s.begin(), s.begin() + std::ptrdiff_t(last));
            editStart -= dropped;
            return true;
        });
    };
    struct Edit {
        const char* what;
        const char* movie;
        int part;   // from 1
        std::function<bool(const QString& part)> edit;
        bool refused = true;
    };
    const Edit edits[] = {
        {"the lead-in key frame dropped", "closed b-frames.mov", 2, clipEdit([](std::vector<MovSample>& s, qint64& editStart) {
             if (s.empty() || !s.front().sync) return false;
             editStart -= s.front().length;   // the pictures after it at their times
             s.erase(s.begin());
             return true;
         })},
        {"the lead-in key frame holding another key frame's bytes", "closed b-frames.mov", 2, clipEdit([](std::vector<MovSample>& s, qint64&) {
             const auto other = std::find_if(s.begin() + 1, s.end(), [](const MovSample& m) { return m.sync; });
             if (s.empty() || !s.front().sync || other == s.end()) return false;
             s.front().bytes = other->bytes;
             return true;
         })},
        {"the last picture dropped", "no b-frames.mov", 2, clipEdit([](std::vector<MovSample>& s, qint64&) {
             s.pop_back();
             return true;
         })},
        // A clip that ends where the next one's key frame starts, without that key frame and the
        // leading pictures after it, which only the next clip's edit list hides: as a stream copy cut
        // there loses them. Our cutter keeps them: a clip that lacks them is refused.
        {"the next key frame and its leading pictures dropped at the end", "open gop cut at its key frames.mov", 1,
         clipEdit([](std::vector<MovSample>& s, qint64&) {
             const auto key = std::find_if(s.rbegin(), s.rend(), [](const MovSample& m) { return m.sync; });
             if (key == s.rend() || key.base() - 1 == s.begin() || key == s.rbegin()) return false;
             s.erase(key.base() - 1, s.end());
             return true;
         })},
        // The clip's hidden lead-in from the last recovery point shown before its start, whose pictures
        // are not whole by then: as a cutter that takes every marked picture for a key frame cuts it.
        {"the lead-in from a recovery point not whole by the start", "intra refresh.mov", 4, leadInRecovery(false)},
        // The clip's lead-in whole, but that recovery point marked as a key frame (as ffmpeg's stream
        // copy of a clip marks it): players begin decoding there, past the packets before it.
        {"a recovery point within the lead-in marked as a key frame", "intra refresh.mov", 4, leadInRecovery(true)},
        {"one leading picture of the next key frame dropped at the end", "hevc.mp4", 1, leadingDropped(1)},
        {"two leading pictures of the next key frame dropped at the end", "hevc.mp4", 1, leadingDropped(2)},
        {"three leading pictures of the next key frame dropped at the end", "hevc.mp4", 2, leadingDropped(3)},
        {"four leading pictures of the next key frame dropped at the end", "hevc.mp4", 2, leadingDropped(4)},
        {"the first key frame missing", "closed b-frames.mkv", 2, remade(QStringLiteral("noise=drop='eq(n,0)'"))},
        {"the last two pictures dropped", "closed b-frames.mkv", 1, lastTwoDropped},
        {"the key-frame chunk emptied", "mpeg4 no b-frames.avi", 2, [](const QString& part) { return editAviPicture(part, 0, false); }},
        {"the key-frame chunk removed", "mpeg4 no b-frames.avi", 2, [](const QString& part) { return editAviPicture(part, 0, true); }},
        {"the last picture's chunk removed", "mpeg4 no b-frames.avi", 1, [](const QString& part) { return editAviPicture(part, -1, true); }},
        {"the I picture's chunk removed, the part starting at a stand-in marked as a key frame", "xvid packed.avi", 2, [](const QString& part) {
             const media::Shown shown = media::shown(part);
             // The stand-in after the I picture's chunk, marked as a key frame by the file, is none in
             // the reading.
             const programs::Result probe = programs::run(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v", "-show_entries", "packet=flags", "-of", "csv", part});
             const QList<QByteArray> marks = probe.out.split('\n');
             return shown.pictureTracks.size() == 1 && shown.pictureTracks[0].coded.size() > 1 && shown.pictureTracks[0].coded[0].key
                    && !shown.pictureTracks[0].coded[1].key && marks.size() > 1 && marks[1].contains('K') && editAviPicture(part, 0, true);
         }},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(std::string(e.movie) + ": " + e.what);
        const std::function<QString(int)>& part = parts[QString::fromLatin1(e.movie)];
        const QString edited = part(e.part), kept = at(QStringLiteral("kept"));
        ASSERT_TRUE(QFile::copy(edited, kept));
        ASSERT_TRUE(e.edit(edited));
        const QString told = splitsCheck(at(QString::fromLatin1(e.movie)), part)(nullptr);
        if (e.refused) EXPECT_TRUE(told.contains(QStringLiteral("\"%1\"").arg(QFileInfo(edited).fileName()))) << told.toStdString();
        else EXPECT_EQ(told, QString());
        ASSERT_TRUE(QFile::remove(edited) && QFile::rename(kept, edited));
    }
    EXPECT_TRUE(noCanary(tmp));
}

// Movies whose first packets come before their first key frame (a transport-stream capture that starts
// within a group, remuxed by a stream copy that keeps those packets): the pictures shown before that
// key frame, which no decoder shows whole, are owed by no part. Each split's parts pass (sQTime's
// first clip starts at the key frame, mkvmerge's and avisplit's first part hold the packets before
// it), and decoded one after the other they show the movie's decoded pictures from that key frame on,
// each once.
// One case a movie, so that the cases run side by side.
class FirstKeyFrame : public ::testing::TestWithParam<const char*> {};

TEST_P(FirstKeyFrame, NoPartOwesThePicturesBeforeTheFirstKeyFrame)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = hostileFolder(tmp);
    const auto at = [&](const QString& name) { return QDir(dir).filePath(name); };
    const QStringList source{"-f", "lavfi", "-i", "testsrc2=s=96x72:r=25:d=8,noise=alls=30:allf=t", "-f", "lavfi", "-i", "sine=f=440:r=48000:d=8"};
    const QStringList h264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25", "-bf", "3", "-c:a", "aac"};
    const QStringList mpeg4{"-c:v", "mpeg4", "-q:v", "3", "-g", "25", "-bf", "0", "-c:a", "libmp3lame"};
    struct Row { const char* movie; QStringList codecs; };
    const std::map<std::string, QStringList> codecsOf = {
        {"mid-group h264.mov", h264},
        {"mid-group h264.mp4", h264},
        {"mid-group h264.mkv", h264},
        {"mid-group mpeg4.avi", mpeg4},
    };
    {
        const Row r{GetParam(), codecsOf.at(GetParam())};
        SCOPED_TRACE(r.movie);
        const QString movie = at(QString::fromLatin1(r.movie)), ts = at(QStringLiteral("capture.ts"));
        ASSERT_TRUE(ffmpegMakes(source + r.codecs + QStringList{"-f", "mpegts", ts}));
        // The capture from 40 % of its transport stream's packets on.
        QFile f(ts);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray whole = f.readAll();
        const QByteArray tail = whole.mid(whole.size() * 2 / 5 / 188 * 188);
        ASSERT_TRUE(f.resize(0) && f.seek(0) && f.write(tail) == tail.size());
        f.close();
        ASSERT_TRUE(ffmpegMakes({"-i", ts, "-map", "0", "-c", "copy", "-copyinkf", movie}));
        const media::Shown shown = media::shown(movie);
        ASSERT_EQ(shown.pictureTracks.size(), 1u);
        const auto& coded = shown.pictureTracks[0].coded;
        const auto key = std::find_if(coded.begin(), coded.end(), [](const auto& c) { return c.key; });
        ASSERT_TRUE(key != coded.end() && key != coded.begin() && key->shown > 0);
        const double keyAt = shown.pictureTracks[0].starts[size_t(key->shown)];

        QString why;
        const auto part = splitAsTheToolsDo(movie, at(QStringLiteral("part of ") + QFileInfo(movie).completeBaseName()), 1.5, 4, &why);
        ASSERT_TRUE(part) << why.toStdString();
        const QStringList parts = jobs::existingParts(part);
        ASSERT_GE(parts.size(), 3);
        EXPECT_EQ(splitsCheck(movie, part)(nullptr), QString());

        // The movie's decoded pictures from its first key frame on, and the parts', one after the
        // other, from where they show that key frame's picture.
        const Decoded decodedMovie = decoded(movie);
        std::vector<std::string> owed;
        for (int k = 0; k < decodedMovie.at.size(); ++k)
            if (double(decodedMovie.at[k]) * double(decodedMovie.num) / double(decodedMovie.den) >= keyAt - 1e-3) owed.push_back(decodedMovie.md5[size_t(k)]);
        ASSERT_GT(owed.size(), 50u);
        std::vector<std::string> shownByParts;
        for (const QString& p : parts) {
            const Decoded d = decoded(p);
            shownByParts.insert(shownByParts.end(), d.md5.begin(), d.md5.end());
        }
        const auto first = std::find(shownByParts.begin(), shownByParts.end(), owed.front());
        EXPECT_EQ(std::vector<std::string>(first, shownByParts.end()), owed);
        for (const QString& p : parts) QFile::remove(p);
    }
    EXPECT_TRUE(noCanary(tmp));
}

INSTANTIATE_TEST_SUITE_P(Movies, FirstKeyFrame,
                         ::testing::Values("mid-group h264.mov", "mid-group h264.mp4", "mid-group h264.mkv", "mid-group mpeg4.avi"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name;
                             for (const char* c = info.param; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// DV whose sound rides in its pictures' frames (an AVI of type 1: one "iavs" stream, FFmpeg taking
// the sound from the DV frames): each NTSC frame holds 1,600 or 1,602 samples at 48 kHz, up to a
// sample and a half off its picture's time, each PAL frame 1,920. avisplit's parts hold the movie's
// frames whole, sound and all, and pass, at whatever frame they start; a part without one of its
// frames is refused.
TEST(PartsCheck, DvSoundCarriedInItsPictures)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = hostileFolder(tmp);
    const auto at = [&](const QString& name) { return QDir(dir).filePath(name); };
    struct Row { const char* movie; const char* target; const char* picture; };
    const Row rows[] = {
        {"ntsc type 1.avi", "ntsc-dv", "testsrc2=s=720x480:r=30000/1001:d=4"},
        {"pal type 1.avi", "pal-dv", "testsrc2=s=720x576:r=25:d=4"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.movie);
        const QString movie = at(QString::fromLatin1(r.movie)), dv = at(QStringLiteral("frames.dv"));
        ASSERT_TRUE(ffmpegMakes({"-f", "lavfi", "-i", r.picture, "-f", "lavfi", "-i", "sine=f=440:r=48000:d=4", "-ac", "2", "-target", r.target, dv}));
        // The DV frames as one picture stream, then that stream's type made "iavs".
        ASSERT_TRUE(ffmpegMakes({"-i", dv, "-map", "0:v", "-c", "copy", movie}));
        {
            QFile f(movie);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            QByteArray file = f.readAll();
            const std::vector<qint64> headers = aviStreamHeaders(file);
            ASSERT_EQ(headers.size(), 1u);
            ASSERT_EQ(file.mid(headers[0], 4), QByteArray("vids"));
            file.replace(headers[0], 4, "iavs");
            ASSERT_TRUE(f.seek(0) && f.write(file) == file.size());
        }
        const media::Shown shown = media::shown(movie);
        ASSERT_EQ(shown.pictureTracks.size(), 1u);
        ASSERT_EQ(shown.soundTracks.size(), 1u);
        ASSERT_GT(shown.soundTracks[0].packets.size(), 100u);

        QString why;
        const auto part = splitAsTheToolsDo(movie, at(QStringLiteral("part of ") + QFileInfo(movie).completeBaseName()), 0, 0, &why);
        ASSERT_TRUE(part) << why.toStdString();
        ASSERT_GE(jobs::existingParts(part).size(), 3);
        EXPECT_EQ(splitsCheck(movie, part)(nullptr), QString());
        ASSERT_TRUE(editAviPicture(part(2), 3, true));
        EXPECT_TRUE(splitsCheck(movie, part)(nullptr).contains(QStringLiteral("\"%1\"").arg(QFileInfo(part(2)).fileName())));
    }
    EXPECT_TRUE(noCanary(tmp));
}
