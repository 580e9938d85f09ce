// Where a part may start: at a key frame, after which decoding gives the movie's pictures, never at a
// recovery point whose pictures are not whole yet. x264's intra refresh writes no key frame after its
// first picture: its recovery points are P pictures that FFmpeg, and the containers it writes, mark as
// key frames all the same, and decoding begun at one gives whole pictures only some pictures later.
// sQTime's clips of such a movie decode to every picture of the movie, each the movie's; mkvmerge's
// parts, which start where the file marks a key frame, are refused, with the reason, unless every part
// decodes whole. Plain, open-group and HEVC movies pass as before.
#include "media/Media.h"
#include "media/Shown.h"
#include "platform/Programs.h"
#include "support/Decoding.h"
#include "support/TestSupport.h"
#include "tools/common/OutputCheck.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

using namespace testsupport;

namespace {

// 6 s of moving pictures at 25 a second, small; a key frame or recovery point every second. 11
// macroblocks wide: x264's intra refresh makes a recovery point's pictures whole 12 reference pictures
// on (the width less one, and its B-frames less one). The twelfth is a B picture that others lean on:
// the B pictures after it in decoding order share the recovery picture's frame_num without being it,
// and those decoded after the recovery picture are shown before it, not whole.
const QStringList kPictures{"-f", "lavfi", "-i", "testsrc2=s=176x96:r=25:d=6,noise=alls=20:allf=t"};
const QStringList kX264{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-x264-params"};

enum class Split { QTime, Mkv };
// What the split's parts must do: decode to every picture of the movie, each the movie's, the check
// passing them; pass the check; or be refused by it for what they cannot decode, where they do not
// decode whole.
enum class Expect { Whole, Passes, RefusedOrWhole };

struct Row {
    const char* name;
    const char* movie;
    Split split;
    Expect expect;
};
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

class KeyFrames : public ::testing::TestWithParam<Row> {
protected:
    // One folder for the movies of both suites (the table's and the reading's), made at the first
    // call and removed when the program ends.
    static QString path(const QString& name)
    {
        static SuiteFolder folder;
        static const bool opened = (folder.open(), true);
        (void)opened;
        return folder.path(name);
    }

    // The movie of that name, made the first time it is asked for: encoded as an MP4, then copied
    // into the other containers.
    static QString movie(const QString& name)
    {
        static const std::map<QString, QStringList> codecs = {
            {"intra refresh", kX264 + QStringList{"intra-refresh=1:keyint=25"}},
            {"intra refresh no b-frames", kX264 + QStringList{"intra-refresh=1:keyint=25:bframes=0"}},
            {"idr", kX264 + QStringList{"keyint=25"}},
            {"open gop", kX264 + QStringList{"open-gop=1:keyint=25:min-keyint=25:scenecut=0"}},
            {"x265", {"-c:v", "libx265", "-x265-params", "log-level=none:keyint=25", "-tag:v", "hvc1"}},
        };
        static std::map<QString, QString> made;
        if (const auto found = made.find(name); found != made.end()) return found->second;
        const QString base = QFileInfo(name).completeBaseName(), mp4 = path(base + QStringLiteral(".mp4"));
        if (!QFile::exists(mp4)) EXPECT_TRUE(ffmpeg(QStringList{"-y"} + kPictures + codecs.at(base) + QStringList{mp4})) << name.toStdString();
        const QString film = path(name);
        // (FFmpeg's Matroska writer marks no track as the default one unless told, where the MP4 is.)
        if (film != mp4) EXPECT_TRUE(ffmpeg({"-y", "-i", mp4, "-c", "copy", "-disposition:v", "default", film})) << name.toStdString();
        return made[name] = film;
    }

    // The movie split as the split does, into parts named after it: sQTime's clips of 1.5 s (some
    // start just past a recovery point that is not whole by then), or mkvmerge's parts of a quarter
    // of its size. The parts' names.
    static std::function<QString(int)> split(const QString& film, Split how)
    {
        const QString base = path(QFileInfo(film).fileName() + (how == Split::QTime ? QStringLiteral(" clip") : QStringLiteral(" part")));
        if (how == Split::QTime) {
            const auto part = [base](int n) { return QStringLiteral("%1_%2.mov").arg(base).arg(n); };
            media::Cutter cutter(film);
            for (int n = 1; n <= 4; ++n) EXPECT_TRUE(cutter.cut(1.5 * (n - 1), n < 4 ? 1.5 : HUGE_VAL, part(n))) << "clip " << n;
            return part;
        }
        const double kb = double(QFileInfo(film).size()) / 1024 / 4;
        EXPECT_TRUE(programs::run(QStringLiteral("mkvmerge"), {"-q", "-o", base + ".mkv", film, "--split", QStringLiteral("size:%1k").arg(int(kb))}).ok());
        return [base](int n) { return QStringLiteral("%1-%2.mkv").arg(base).arg(n, 3, 10, QLatin1Char('0')); };
    }

    // The pictures the files decode to, one after the other (what each shows, its edit list applied).
    static std::vector<std::string> pictures(const QStringList& files)
    {
        std::vector<std::string> all;
        for (const QString& f : files) {
            const std::vector<std::string>& md5 = decoded(f).md5;
            all.insert(all.end(), md5.begin(), md5.end());
        }
        return all;
    }
};

TEST_P(KeyFrames, PartsStartWhereDecodingGivesTheMoviesPictures)
{
    const Row& r = GetParam();
    const QString film = movie(QString::fromLatin1(r.movie));
    const std::function<QString(int)> part = split(film, r.split);
    QStringList parts, names;
    for (int n = 1; QFile::exists(part(n)); ++n) {
        parts << part(n);
        names << QFileInfo(part(n)).fileName();
    }
    ASSERT_GE(parts.size(), 3);
    const QString told = testsupport::splitsCheck(film, part)(nullptr);
    const std::vector<std::string> movie = decoded(film).md5;
    ASSERT_EQ(movie.size(), 150u);
    switch (r.expect) {
    case Expect::Whole:
        EXPECT_EQ(told, QString());
        EXPECT_EQ(pictures(parts), movie);
        break;
    case Expect::Passes:
        EXPECT_EQ(told, QString());
        break;
    case Expect::RefusedOrWhole:
        if (told.isEmpty()) {
            EXPECT_EQ(pictures(parts), movie);
        } else {
            // Named: a part after the first, from where it starts.
            EXPECT_TRUE(told.contains(QStringLiteral("\" cannot show the movie's pictures from ")) && told.endsWith(QStringLiteral(": it does not hold the packets they are decoded from as the movie does.")))
                << told.toStdString();
            EXPECT_TRUE(std::any_of(names.begin() + 1, names.end(), [&](const QString& n) { return told.startsWith(QStringLiteral("The part \"%1\"").arg(n)); }))
                << told.toStdString();
        }
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, KeyFrames,
    ::testing::Values(Row{"IntraRefreshMp4ByQTime", "intra refresh.mp4", Split::QTime, Expect::Whole},
                      Row{"IntraRefreshMovByQTime", "intra refresh.mov", Split::QTime, Expect::Whole},
                      Row{"IntraRefreshNoBFramesMp4ByQTime", "intra refresh no b-frames.mp4", Split::QTime, Expect::Whole},
                      Row{"IntraRefreshNoBFramesMkvByQTime", "intra refresh no b-frames.mkv", Split::QTime, Expect::Whole},
                      Row{"IntraRefreshMkvByMkv", "intra refresh.mkv", Split::Mkv, Expect::RefusedOrWhole},
                      Row{"IntraRefreshMp4ByMkv", "intra refresh.mp4", Split::Mkv, Expect::RefusedOrWhole},
                      Row{"IdrMp4ByQTime", "idr.mp4", Split::QTime, Expect::Whole},
                      Row{"IdrMkvByMkv", "idr.mkv", Split::Mkv, Expect::Passes},
                      Row{"OpenGopMp4ByQTime", "open gop.mp4", Split::QTime, Expect::Whole},
                      Row{"OpenGopMkvByMkv", "open gop.mkv", Split::Mkv, Expect::Passes},
                      Row{"X265Mp4ByQTime", "x265.mp4", Split::QTime, Expect::Whole},
                      Row{"X265MkvByMkv", "x265.mkv", Split::Mkv, Expect::Passes}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// A clip that starts on the picture just before a recovery picture (the first reference picture its
// recovery frames on), in showing order, or on that picture itself. The B pictures decoded after the
// recovery picture and shown before it are not whole: FFmpeg's decoder shows none of them. Each pair
// of clips (to the start, and from it to the end) decodes to every picture of the movie.
TEST_F(KeyFrames, ClipsStartingAroundARecoveryPicture)
{
    const QString film = movie(QStringLiteral("intra refresh.mp4"));
    const media::Shown shown = media::shown(film);
    ASSERT_EQ(shown.pictureTracks.size(), 1u);
    const auto& track = shown.pictureTracks[0];
    // The second recovery point's recovery picture.
    int recovery = -1;
    for (size_t c = 0, seen = 0; c < track.coded.size() && recovery < 0; ++c)
        if (track.coded[c].recovers > 0 && ++seen == 2) recovery = track.coded[c + size_t(track.coded[c].recovers)].shown;
    ASSERT_GT(recovery, 0);
    const std::vector<std::string> whole = decoded(film).md5;
    for (const int first : {recovery - 1, recovery}) {
        SCOPED_TRACE(first);
        // Halfway into the picture before: the cut moves to the first picture's start.
        const double at = (track.starts[size_t(first) - 1] + track.starts[size_t(first)]) / 2;
        const auto clip = [first](int n) { return path(QStringLiteral("around %1_%2.mov").arg(first).arg(n)); };
        media::Cutter cutter(film);
        ASSERT_TRUE(cutter.cut(0, at, clip(1)));
        ASSERT_TRUE(cutter.cut(at, HUGE_VAL, clip(2)));
        EXPECT_EQ(tools::partsCheck(film, clip, tools::CutLoss::None)(nullptr), QString());
        EXPECT_EQ(pictures({clip(1), clip(2)}), whole);
    }
}

// The reading tells the same places to start in every container: AVCC units in an MP4 and a Matroska
// file, start codes in a transport stream. Intra refresh: a key frame first, then a recovery point
// about every second (6 marked packets), whose pictures are whole 12 reference pictures on: the last
// one's never, within the movie. The pictures between are no place to start.
TEST_F(KeyFrames, TheReadingTellsKeyFramesFromRecoveryPointsInEveryContainer)
{
    std::vector<std::vector<int>> found;
    for (const char* name : {"intra refresh.mp4", "intra refresh.mkv", "intra refresh.ts"}) {
        SCOPED_TRACE(name);
        const media::Shown shown = media::shown(movie(QString::fromLatin1(name)));
        ASSERT_EQ(shown.pictureTracks.size(), 1u);
        const auto& coded = shown.pictureTracks[0].coded;
        ASSERT_EQ(coded.size(), 150u);
        std::vector<int> starts;   // each packet's Coded::recovers
        for (const auto& c : coded) {
            starts.push_back(c.recovers);
            EXPECT_EQ(c.key, c.recovers == 0);
            if (c.recovers >= 0) EXPECT_TRUE(c.marked);
        }
        EXPECT_TRUE(coded[0].key);
        EXPECT_EQ(std::count_if(coded.begin(), coded.end(), [](const auto& c) { return c.marked; }), 6);
        EXPECT_EQ(std::count(starts.begin(), starts.end(), 0), 1);
        EXPECT_EQ(std::count_if(starts.begin(), starts.end(), [](int n) { return n > 0; }), 4);
        found.push_back(starts);
    }
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], found[1]);
    EXPECT_EQ(found[0], found[2]);
}

// An intra-refresh movie cut from a longer one by a stream copy, starting at a recovery point (the
// packets ffmpeg's -ss finds marked, -copyinkf), which has no key frame at all: its first pictures
// are whole only from that point's recovery picture, as a player shows them. sQTime's clips decode to
// what the movie decodes to, and the check passes them.
TEST_F(KeyFrames, AnIntraRefreshMovieStartingAtARecoveryPoint)
{
    const QString film = path(QStringLiteral("intra refresh from 2.2.mp4"));
    ASSERT_TRUE(ffmpeg({"-y", "-ss", "2.2", "-i", movie(QStringLiteral("intra refresh.mp4")), "-c", "copy", "-copyinkf", film}));
    const media::Shown shown = media::shown(film);
    ASSERT_EQ(shown.pictureTracks.size(), 1u);
    const auto& coded = shown.pictureTracks[0].coded;
    ASSERT_FALSE(coded.empty());
    EXPECT_TRUE(std::none_of(coded.begin(), coded.end(), [](const auto& c) { return c.key; }));
    const std::vector<std::string> whole = decoded(film).md5;
    ASSERT_GT(whole.size(), 40u);
    const auto clip = [](int n) { return path(QStringLiteral("from 2.2_%1.mov").arg(n)); };
    media::Cutter cutter(film);
    for (int n = 1; n <= 3; ++n) ASSERT_TRUE(cutter.cut(1.2 * (n - 1), n < 3 ? 1.2 : HUGE_VAL, clip(n))) << "clip " << n;
    EXPECT_EQ(tools::partsCheck(film, clip, tools::CutLoss::None)(nullptr), QString());
    EXPECT_EQ(pictures({clip(1), clip(2), clip(3)}), whole);
}

} // namespace
