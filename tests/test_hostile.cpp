// Movies made to do harm, each made from a small real movie of ffmpeg's with its bytes changed here:
// boxes and lists nested by the thousand, a sound description whose size lies, edit lists whose times
// pass 64 bits, AVI indexes that run past the file behind headers that lie. Each plays in ffmpeg.
// sQTime's split (the cutter and its check) and avisplit stay within bounds of depth and memory:
// they split such a movie as it plays, or refuse it with a message that says why.
#include "media/Media.h"
#include "platform/Programs.h"
#include "support/Decoding.h"
#include "support/SplitRun.h"
#include "support/TestSupport.h"
#include "tools/launch/HandOffs.h"
#include "tools/split/ProgressBar4K.h"
#include "tools/split/SplitRules.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cstdint>
#include <limits>
#include <vector>

using namespace testsupport;

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new StartedProgram);

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian<quint32>(v, b.data());
    return b;
}
QByteArray be64(quint64 v)
{
    QByteArray b(8, '\0');
    qToBigEndian<quint64>(v, b.data());
    return b;
}
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(v, b.data());
    return b;
}

// A MOV box: its size, its type, its contents.
QByteArray box(const QByteArray& type, const QByteArray& contents) { return be32(quint32(8 + contents.size())) + type + contents; }

// `depth` boxes of `type`, each the only content of the one around it.
QByteArray nested(const QByteArray& type, int depth)
{
    QByteArray chain;
    chain.reserve(depth * 8);
    for (int i = depth; i > 0; --i) chain += be32(quint32(8 * i)) + type;
    return chain;
}

// The boxes from the file's top level down along `path` ("moov", "trak", ...), where a track is the
// one whose handler is `handler` ("vide", "soun"); empty where the path is not there. The movies are
// ffmpeg's, whose headers have sizes of 32 bits.
QList<Box> pathTo(const QByteArray& file, const QList<QByteArray>& path, const QByteArray& handler)
{
    QList<Box> found;
    qsizetype from = 0, to = file.size();
    for (const QByteArray& type : path) {
        const Box* next = nullptr;
        const QList<Box> inside = boxes(file, from, to);
        for (const Box& b : inside) {
            if (b.type != type) continue;
            if (type == "trak") {
                const QList<Box> media = pathTo(file.mid(b.begin, b.end - b.begin), {"mdia", "hdlr"}, {});
                if (media.size() != 2 || file.mid(b.begin + media[1].begin + 8, 4) != handler) continue;
            }
            next = &b;
            break;
        }
        if (!next) return {};
        found << *next;
        from = next->begin;
        to = next->end;
    }
    return found;
}

// Puts `bytes` in the place of the `removed` bytes at `at`, within the last box of `path`, whose sizes
// (and the sizes of the boxes around it) grow or shrink with it. The header is the file's last box: no
// sample moves.
void replaced(QByteArray& file, const QList<Box>& path, qsizetype at, qsizetype removed, const QByteArray& bytes)
{
    file.replace(at, removed, bytes);
    for (const Box& b : path) {
        char* size = file.data() + b.begin - 8;
        qToBigEndian<quint32>(quint32(qFromBigEndian<quint32>(size) + bytes.size() - removed), size);
    }
}

// ffmpeg's movie: 64x48 pictures at 25 a second (H.264, a key frame every 2 s) and a 440 Hz tone in
// AAC, `seconds` long.
bool madeMovie(const QString& path, int seconds)
{
    return ffmpegMakes({"-f", "lavfi", "-i", QStringLiteral("testsrc2=duration=%1:size=64x48:rate=25").arg(seconds), "-f", "lavfi",
                        "-i", QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), "-c:v", "libx264", "-pix_fmt",
                        "yuv420p", "-g", "50", "-c:a", "aac", path});
}

// ffmpeg's small AVI: MPEG-4 pictures of 64x48 at 25 a second (a key frame every second) and MP3, a
// sine, `seconds` long; it ends with its movie list (LIST movi) and the old index after it.
bool smallAvi(const QString& path, int seconds)
{
    return ffmpegMakes({"-f", "lavfi", "-i", QStringLiteral("testsrc2=duration=%1:size=64x48:rate=25").arg(seconds), "-f", "lavfi",
                        "-i", QStringLiteral("sine=duration=%1").arg(seconds), "-c:v", "mpeg4", "-g", "25", "-c:a", "libmp3lame", path});
}

class Hostile : public SplitRun {
protected:
    void TearDown() override
    {
        closeTool<Window4k>();
        SplitRun::TearDown();
    }
    // sAVI's split of `film` at 0.05 MB into "Movie.avi" parts in `folder`, refused: its one message,
    // which begins "The split has failed. avisplit has failed (exit status 1). " and then `why`; the
    // folder as it was.
    QString refusedBySAvi(const QString& film, const QString& folder, const QString& why)
    {
        const QMap<QString, QString> before = folderPrint(folder);
        rec.messages.clear();
        EXPECT_FALSE(split<Window4l>(film, QDir(folder).filePath(QStringLiteral("Movie.avi")), QStringLiteral("0.05")));
        EXPECT_EQ(rec.messages.size(), 1);
        const QString told = rec.messages.value(0);
        EXPECT_TRUE(told.startsWith(QStringLiteral("The split has failed. avisplit has failed (exit status 1). ") + why)) << told.toStdString();
        EXPECT_EQ(folderPrint(folder), before) << printDiff(before, folderPrint(folder)).toStdString();
        return told;
    }
    // sQTime's split of `film` into clips of `seconds` named after `dest`, through its window: the
    // clips when it is done (none on a message: rec.messages tells it).
    QStringList splitInQTime(const QString& film, const QString& dest, double seconds)
    {
        closeTool<Window4k>();
        rec.messages.clear();
        tools::handOff10(movieAt(film));
        Window4k* k = Window4k::existing();
        if (!k) return {};
        k->OutField1->setText(dest);
        k->DurationField1->setText(QString::number(seconds));
        const int count = k->CountField1->text().toInt();
        if (!clipsSplit(k, rec.messages, 60000)) return {};
        QStringList clips;
        for (int i = 1; i <= count; ++i) clips << tools::clipPath(dest, i);
        return clips;
    }
};

} // namespace

// A track, a track's media or its media information holding 100,000 tracks nested one in the other
// (800 KB): ffmpeg passes over them and plays the movie. The split keeps to the depth of a header
// (it copied every box of the track but its own, and parsed each level anew, 20,000 levels taking
// 1.6 GB until the program aborted) and writes clips that show the movie's pictures and play its
// sound, none holding a track within a track.
TEST_F(Hostile, TracksNestedByTheThousandAreLeftOut)
{
    const QString base = tmp.filePath(QStringLiteral("base.mov"));
    ASSERT_TRUE(madeMovie(base, 6));
    const QByteArray movie = readBytes(base);
    const struct {
        const char* name;
        QList<QByteArray> path;
        QByteArray handler;
    } rows[] = {
        {"in the picture track", {"moov", "trak"}, "vide"},
        {"in the picture's media", {"moov", "trak", "mdia"}, "vide"},
        {"in the sound's media information", {"moov", "trak", "mdia", "minf"}, "soun"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray bytes = movie;
        const QList<Box> path = pathTo(bytes, row.path, row.handler);
        ASSERT_EQ(path.size(), row.path.size());
        replaced(bytes, path, path.last().end, 0, nested("trak", 100000));
        const QString film = tmp.filePath(QStringLiteral("nested.mov"));
        ASSERT_TRUE(writeFile(film, bytes));
        ASSERT_TRUE(probed(film).picture && probed(film).sound);
        ASSERT_NEAR(movieSeconds(film), 6, 0.05);

        const QStringList clips = splitInQTime(film, tmp.filePath(QStringLiteral("Cut.mov")), 3);
        EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join('|').toStdString();
        ASSERT_EQ(clips.size(), 2);
        expectPicturesSplit(film, clips, 3, 0);
        expectSoundSplit(film, clips, 3, 0, 1024, 32);
        for (const QString& clip : clips) {
            const QByteArray c = readBytes(clip);
            const QList<Box> moov = pathTo(c, {"moov"}, {});
            ASSERT_EQ(moov.size(), 1);
            for (const Box& trak : boxes(c, moov[0].begin, moov[0].end)) {
                if (trak.type != "trak") continue;
                for (const Box& b : boxes(c, trak.begin, trak.end)) EXPECT_NE(b.type, "trak");
            }
            QFile::remove(clip);
        }
    }
}

// An AVI whose header list (hdrl) holds 60,000 lists nested one in the other, before its streams'
// lists or after them, plays in ffmpeg. avisplit follows lists a few levels deep (it died of its
// recursion), refuses the movie in one line on its standard error and writes no part; sAVI tells its
// reason. Lists nested a dozen deep are followed, and the movie split.
TEST_F(Hostile, ListsNestedByTheThousandInAnAviAreRefusedAndSaidWhy)
{
    const QString base = tmp.filePath(QStringLiteral("base.avi"));
    ASSERT_TRUE(smallAvi(base, 6));
    const QByteArray movie = readBytes(base);
    ASSERT_TRUE(movie.startsWith("RIFF") && movie.mid(8, 4) == "AVI " && movie.mid(12, 4) == "LIST" && movie.mid(20, 4) == "hdrl");
    const quint32 hdrl = qFromLittleEndian<quint32>(movie.constData() + 16);
    const QString avisplit = programs::resourcesDir() + QStringLiteral("/avisplit");
    const struct {
        const char* name;
        int depth;
        bool atStart;
        bool refused;
    } rows[] = {
        {"60,000 before the streams", 60000, true, true},
        {"60,000 after the streams", 60000, false, true},
        {"12 after the streams", 12, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray lists;
        for (int i = row.depth - 1; i >= 0; --i) lists += "LIST" + le32(quint32(4 + 12 * i)) + "deep";
        QByteArray bytes = movie;
        bytes.insert(row.atStart ? 24 : 20 + hdrl, lists);
        bytes.replace(16, 4, le32(hdrl + quint32(lists.size())));
        bytes.replace(4, 4, le32(qFromLittleEndian<quint32>(movie.constData() + 4) + quint32(lists.size())));
        const QString film = tmp.filePath(QStringLiteral("nested.avi"));
        ASSERT_TRUE(writeFile(film, bytes));
        ASSERT_TRUE(probed(film).picture && probed(film).sound);

        const QString parts = tmp.filePath(QStringLiteral("part"));
        const programs::Result r = programs::run(avisplit, {"-s", "0.05", "-i", film, "-o", parts});
        const QStringList written = QDir(tmp.path()).entryList({QStringLiteral("part-*")});
        if (!row.refused) {
            EXPECT_EQ(r.exitCode, 0) << r.err.constData();
            EXPECT_GE(written.size(), 2);
            for (const QString& p : written) QFile::remove(tmp.filePath(p));
            continue;
        }
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "avisplit: cannot read " + QFile::encodeName(film) + ": its header lists nest more than 16 deep.\n");
        EXPECT_EQ(r.out, QByteArray());
        EXPECT_TRUE(written.isEmpty()) << written.join(' ').toStdString();

        rec.messages.clear();
        EXPECT_FALSE(split<Window4l>(film, tmp.filePath(QStringLiteral("Movie.avi")), QStringLiteral("0.05")));
        ASSERT_EQ(rec.messages.size(), 1);
        EXPECT_TRUE(rec.messages.first().startsWith(QStringLiteral(
            "The split has failed. avisplit has failed (exit status 1). avisplit: cannot read %1: its header lists nest more than 16 deep.")
                                                        .arg(film)))
            << rec.messages.first().toStdString();
        EXPECT_TRUE(QDir(tmp.path()).entryList({QStringLiteral("Movie*")}).isEmpty());
    }
}

// A sound description whose size says 4,000 bytes more than it holds: ffmpeg reads the tables after it
// (a 12 s movie's run on past them for as much) and plays the movie. The clips keep the description
// the writer wrote (a reader of the movie's would take the tables for the rest of it) and play, as the
// movie does.
TEST_F(Hostile, ASoundDescriptionWhoseSizeLiesIsNotCopied)
{
    const QString film = tmp.filePath(QStringLiteral("lies.mov"));
    ASSERT_TRUE(madeMovie(film, 12));
    QByteArray bytes = readBytes(film);
    const QList<Box> stsd = pathTo(bytes, {"moov", "trak", "mdia", "minf", "stbl", "stsd"}, "soun");
    ASSERT_EQ(stsd.size(), 6);
    const qsizetype entry = stsd.last().begin + 8;
    const quint32 size = qFromBigEndian<quint32>(bytes.constData() + entry);
    ASSERT_EQ(entry + size, stsd.last().end);
    bytes.replace(entry, 4, be32(size + 4000));
    ASSERT_TRUE(writeFile(film, bytes));
    ASSERT_TRUE(probed(film).sound);

    const QStringList clips = splitInQTime(film, tmp.filePath(QStringLiteral("Cut.mov")), 4);
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join('|').toStdString();
    ASSERT_EQ(clips.size(), 3);
    for (const QString& clip : clips) {
        const QByteArray c = readBytes(clip);
        const QList<Box> own = pathTo(c, {"moov", "trak", "mdia", "minf", "stbl", "stsd"}, "soun");
        ASSERT_EQ(own.size(), 6);
        EXPECT_EQ(own.last().begin + 8 + qFromBigEndian<quint32>(c.constData() + own.last().begin + 8), own.last().end);
        EXPECT_TRUE(probed(clip).sound);
    }
    expectPicturesSplit(film, clips, 4, 0);
    expectSoundSplit(film, clips, 4, 0, 1024, 32);
}

// Edit lists whose times pass what 64 bits hold, alone or added up, or that read as times that go
// back: sQTime splits the movie or refuses it with a message, the cutter cuts a clip or none, and
// nothing overflows on the way (a build with -fsanitize=undefined tells). The movie's own
// list written in 64-bit fields is split as the movie plays.
TEST_F(Hostile, EditListsPastAnyMoviesTimesAreSplitOrRefused)
{
    const QString base = tmp.filePath(QStringLiteral("base.mov"));
    ASSERT_TRUE(madeMovie(base, 6));
    const QByteArray movie = readBytes(base);
    constexpr qint64 kMost = std::numeric_limits<qint64>::max(), kLeast = std::numeric_limits<qint64>::min();
    struct Edit {
        quint64 lasts;
        qint64 media;
    };
    const struct {
        const char* name;
        QByteArray handler;
        QList<Edit> edits;   // each at the normal rate (the movie's are 6000 at 1024: 6 s after 2 pictures)
        bool plays;          // split as the movie plays
    } rows[] = {
        {"the picture's own, in 64 bits", "vide", {{6000, 1024}}, true},
        {"empty edits past 64 bits", "vide", {{quint64(kMost), -1}, {quint64(kMost), -1}, {6000, 1024}}, false},
        {"an empty edit that reads as going back", "vide", {{~quint64(0), -1}, {6000, 1024}}, false},
        {"the media from the least time", "vide", {{6000, kLeast}}, false},
        {"the media from the greatest time", "vide", {{6000, kMost}}, false},
        // 12.8 ticks of the picture's time base a tick of the movie's: just short of 2^63, and past it once
        // the empty edit is added.
        {"a length past 64 bits in the track's scale", "vide", {{quint64(1) << 40, -1}, {720575940379279000, 1024}}, false},
        {"the sound's empty edits past 64 bits", "soun", {{quint64(kMost), -1}, {quint64(kMost), -1}, {6000, 1024}}, false},
        {"the sound from the least time", "soun", {{6000, kLeast}}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray list = be32(0x01000000) + be32(quint32(row.edits.size()));
        for (const Edit& e : row.edits) list += be64(e.lasts) + be64(quint64(e.media)) + be32(0x10000);
        QByteArray bytes = movie;
        const QList<Box> elst = pathTo(bytes, {"moov", "trak", "edts", "elst"}, row.handler);
        ASSERT_EQ(elst.size(), 4);
        replaced(bytes, elst.mid(0, 3), elst.last().begin - 8, elst.last().end - elst.last().begin + 8, box("elst", list));
        const QString film = tmp.filePath(QStringLiteral("edited.mov"));
        ASSERT_TRUE(writeFile(film, bytes));

        // The cutter itself, whatever the window makes of the movie's length: a clip it writes is a
        // movie (of what the libraries make of such lists: pictures 35 years in, sound at -2^63).
        const QString first = tmp.filePath(QStringLiteral("First.mov"));
        if (media::Cutter(film).cut(0, 3, first)) EXPECT_TRUE(probed(first).picture || probed(first).sound);
        QFile::remove(first);
        const QStringList clips = splitInQTime(film, tmp.filePath(QStringLiteral("Cut.mov")), 3);
        EXPECT_TRUE(clips.isEmpty() ? rec.messages.size() == 1 : rec.messages.isEmpty()) << rec.messages.join('|').toStdString();
        EXPECT_FALSE(ProgressBar4K::existing());
        for (const QString& clip : clips) EXPECT_TRUE(probed(clip).picture) << clip.toStdString();
        if (row.plays) {
            ASSERT_EQ(clips.size(), 2);
            expectPicturesSplit(film, clips, 3, 0);
            expectSoundSplit(film, clips, 3, 0, 1024, 32);
        }
        for (const QString& clip : clips) QFile::remove(clip);
    }
}

// An AVI whose old index (idx1) repeats the movie's entries 20 times over, as in a movie of 3 MB
// whose 160 MB index made avisplit write 13 GB: avisplit refuses it before anything reads the index,
// in one line, and sAVI says so; the folder is as it was, its staging folder gone.
TEST_F(Hostile, AnAviIndexNamingMoreThanTheMovieHoldsIsRefusedAndSaidWhy)
{
    const QString folder = hostileFolder(tmp);
    const QString film = QDir(folder).filePath(QStringLiteral("repeated.avi"));
    ASSERT_TRUE(smallAvi(film, 6));
    QByteArray bytes = readBytes(film);
    // ffmpeg's small AVI ends with its movie list (LIST movi) and the old index after it.
    const qsizetype idx1 = bytes.lastIndexOf("idx1");
    const qsizetype movi = bytes.indexOf("movi");
    ASSERT_GT(movi, 8);
    ASSERT_GT(idx1, movi);
    const quint32 moviBytes = qFromLittleEndian<quint32>(bytes.constData() + movi - 4) - 4;
    const QByteArray entries = bytes.mid(idx1 + 8, qFromLittleEndian<quint32>(bytes.constData() + idx1 + 4));
    ASSERT_EQ(idx1 + 8 + entries.size(), bytes.size());
    bytes.truncate(idx1);
    bytes += "idx1" + le32(quint32(20 * entries.size())) + entries.repeated(20);
    bytes.replace(4, 4, le32(quint32(bytes.size() - 8)));
    ASSERT_TRUE(writeFile(film, bytes));
    ASSERT_TRUE(writeFile(QDir(folder).filePath(QStringLiteral("notes.txt")), "the user's own"));

    refusedBySAvi(film, folder, QStringLiteral("avisplit: cannot read %1: its index names more than its %2 bytes of movie data hold.").arg(film).arg(moviBytes));
    EXPECT_TRUE(noCanary(tmp));
}

// An AVI whose old index repeats the movie's entries up to a million behind headers that lie (the
// form's type "AVIX", the form's size 4, a header list of 4 GB), which FFmpeg reads on all the
// same, and one whose sixth entry points past the file's end: sAVI refuses each with avisplit's
// reason, which names the damaged index; the folder is as it was, its staging folder gone.
TEST_F(Hostile, AviIndexesBehindLyingHeadersOrPastTheEndAreRefusedAndSaidWhy)
{
    const QString folder = hostileFolder(tmp);
    const QString made = tmp.filePath(QStringLiteral("made.avi"));
    ASSERT_TRUE(smallAvi(made, 8));
    const QByteArray movie = readBytes(made);
    // ffmpeg's small AVI ends with its movie list (LIST movi) and the old index after it.
    const qsizetype idx1 = movie.lastIndexOf("idx1");
    const qsizetype hdrl = movie.indexOf("hdrl") - 8;
    ASSERT_GT(idx1, hdrl);
    ASSERT_GT(hdrl, 0);
    const QByteArray entries = movie.mid(idx1 + 8, qFromLittleEndian<quint32>(movie.constData() + idx1 + 4));
    ASSERT_EQ(idx1 + 8 + entries.size(), movie.size());
    ASSERT_GT(entries.size(), 6 * 16);
    auto withIndex = [&](const QByteArray& index) {
        QByteArray b = movie.left(idx1) + "idx1" + le32(quint32(index.size())) + index;
        b.replace(4, 4, le32(quint32(b.size() - 8)));
        return b;
    };
    QByteArray million = entries.repeated(1000000 * 16 / entries.size() + 1);
    million.truncate(1000000 * 16);
    QByteArray pastTheEnd = entries;
    pastTheEnd.replace(5 * 16 + 8, 4, le32(0xffffffff));
    const QString tooMany = QStringLiteral("more than its ");
    const struct {
        const char* name;
        QByteArray bytes;
        QString reason;   // what avisplit's reason says after "its index names "
    } rows[] = {
        {"the form's type AVIX", withIndex(million).replace(8, 4, "AVIX"), tooMany},
        {"the form's size 4", withIndex(million).replace(4, 4, le32(4)), tooMany},
        {"the header list's size 0xfffffff0", withIndex(million).replace(hdrl + 4, 4, le32(0xfffffff0)), tooMany},
        {"an entry past the file's end", withIndex(pastTheEnd), QStringLiteral("a chunk at byte ")},
    };
    const QString film = QDir(folder).filePath(QStringLiteral("lying.avi"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(writeFile(film, row.bytes));
        ASSERT_TRUE(probed(film).picture);
        refusedBySAvi(film, folder, QStringLiteral("avisplit: cannot read %1: its index names %2").arg(film, row.reason));
    }
    EXPECT_TRUE(noCanary(tmp));
}

// An AVI with text subtitles (a GAB2 chunk that holds a subtitle file), which FFmpeg reads and its
// AVI writer cannot write. The refusal is the writer's, of the movie's streams: sAVI's message gives
// avisplit's reason naming the movie, not the system's reason for the split's own files, which no
// fault of theirs earned. The folder is as it was.
TEST_F(Hostile, AnAviWriterRefusalIsToldAsTheMoviesNotAsTheSplitsFiles)
{
    const QString folder = hostileFolder(tmp);
    const QString film = QDir(folder).filePath(QStringLiteral("subtitled.avi"));
    ASSERT_TRUE(smallAvi(film, 6));
    QByteArray b = readBytes(film);
    auto at32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); };
    auto grow = [&](qsizetype sizeAt, qsizetype by) { b.replace(sizeAt, 4, le32(quint32(at32(sizeAt) + by))); };
    // A third stream list, of text (txts), at the end of the header list.
    const qsizetype hdrl = b.indexOf("hdrl") - 8;
    ASSERT_GT(hdrl, 0);
    QByteArray header = "txts" + le32(0) + le32(0) + le32(0) + le32(0) + le32(1) + le32(1000) + le32(0) + le32(6000) + le32(0) +
                        le32(0xffffffff) + le32(0) + QByteArray(8, '\0');
    const QByteArray list = "LIST" + le32(quint32(4 + 8 + header.size() + 12)) + "strl" + "strh" + le32(quint32(header.size())) +
                            header + "strf" + le32(4) + le32(0);
    b.insert(hdrl + 8 + at32(hdrl + 4), list);
    grow(hdrl + 4, list.size());
    // Its chunk, a subtitle file of two cues, at the end of the movie list, and its entry last in the old index.
    const QByteArray srt = "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nWorld\r\n\r\n";
    const QByteArray name = QByteArray("E\0n\0\0\0", 6);
    const QByteArray gab2 = QByteArray("GAB2\0\2\0", 7) + le32(quint32(name.size())) + name + QByteArray("\4\0", 2) +
                            le32(quint32(srt.size())) + srt;
    const qsizetype movi = b.indexOf("movi") - 8;
    const qsizetype moviEnd = movi + 8 + at32(movi + 4);
    const QByteArray chunk = "02tx" + le32(quint32(gab2.size())) + gab2 + QByteArray(gab2.size() & 1, '\0');
    b.insert(moviEnd, chunk);
    grow(movi + 4, chunk.size());
    const qsizetype idx1 = b.lastIndexOf("idx1");
    ASSERT_GT(idx1, movi);
    b.insert(idx1 + 8 + at32(idx1 + 4), "02tx" + le32(0x10) + le32(quint32(moviEnd - movi - 8)) + le32(quint32(gab2.size())));
    grow(idx1 + 4, 16);
    b.replace(4, 4, le32(quint32(b.size() - 8)));
    ASSERT_TRUE(writeFile(film, b));
    const auto facts = probed(film);
    ASSERT_TRUE(facts.picture && facts.sound);

    const QString told = refusedBySAvi(film, folder, QStringLiteral("avisplit: cannot split %1: the AVI writer refuses its streams as they are (").arg(film));
    EXPECT_FALSE(told.contains(QStringLiteral("its own files"))) << told.toStdString();
    EXPECT_TRUE(noCanary(tmp));
}
