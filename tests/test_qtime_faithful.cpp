// sQTime's clips hold each picture and sound track as the movie holds it, on movies as phones and
// cameras make them: a turned picture, HEVC tagged hvc1, HDR side data, two sound tracks of which the
// movie plays one (or both), a container pixel aspect, DV, H.263 in 3GP, interlaced pictures with their
// colours, a language, handler names, the movie's metadata in udta items and mdta keys. Each clip is
// compared with its movie twice: as the libraries read both (codec tag, side data, marks, pixel
// aspect, metadata) and box by box (movie, track and media headers, handlers, sample descriptions,
// aperture modes, user data and metadata).
#include "media/Media.h"
#include "support/Decoding.h"
#include "support/TestSupport.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <map>

using namespace testsupport;

namespace {

// A MOV or MP4 file's boxes: a container's are read into `children`, any other keeps its contents.
struct Node {
    QByteArray type, body;
    std::vector<Node> children;
    const Node* child(const char* t) const
    {
        for (const Node& c : children)
            if (c.type == t) return &c;
        return nullptr;
    }
    QByteArray bodyOf(const char* t) const
    {
        const Node* c = child(t);
        return c ? c->body : QByteArray();
    }
};
std::vector<Node> nodesOf(const QByteArray& data)
{
    std::vector<Node> out;
    for (const Box& box : boxes(data, 0, data.size())) {
        Node n{box.type, data.mid(box.begin, box.end - box.begin), {}};
        if (n.type == "moov" || n.type == "trak" || n.type == "mdia" || n.type == "minf" || n.type == "stbl")
            n.children = nodesOf(n.body);
        out.push_back(std::move(n));
    }
    return out;
}

// A track as its boxes hold it, less what a clip has of its own (its track id, its length, its time
// scale): every field of the track header, the media header's times and language, both handlers, the
// media information header, the sample description, the aperture modes, the track's user data and
// metadata.
struct TrackHeader {
    quint32 id = 0;
    QByteArray trackHeader, mediaHeader, mediaHandler, dataHandler, mediaInfo, sampleDescription, apertures, userData, metadata;
    QByteArray extras;   // the track's and its media's other boxes, types and contents in a row
};
struct Header {
    QByteArray movieHeader, userData, metadata;
    QByteArray fileExtras;   // the file's uuid boxes
    std::map<quint32, TrackHeader> tracks;
};

// A header box as the same bytes whatever its version: its flags, its creation and modification times
// (64 bits each) and what follows its length. The 32 bits between the times and the length (a track
// header's id, another header's time scale) and the length are left out: they are the clip's own.
QByteArray timed(const QByteArray& body, bool trackHeader)
{
    if (body.size() < 4) return body;
    const bool wide = body[0] == 1;
    const int w = wide ? 8 : 4;
    const auto value = [&](int at) {
        QByteArray b(8, '\0');
        qToBigEndian<quint64>(wide ? qFromBigEndian<quint64>(body.constData() + at) : qFromBigEndian<quint32>(body.constData() + at),
                              b.data());
        return b;
    };
    const int lengthAt = 4 + 2 * w + 4 + (trackHeader ? 4 : 0);
    return body.mid(1, 3) + value(4) + value(4 + w) + body.mid(lengthAt + w);
}

Header headerOf(const QString& path)
{
    Header h;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return h;
    const std::vector<Node> top = nodesOf(f.readAll());
    for (const Node& b : top)
        if (b.type == "uuid") h.fileExtras += b.body;
    for (const Node& moov : top) {
        if (moov.type != "moov") continue;
        // The movie header's rate, volume and matrix, after its times: what follows (preview, poster,
        // selection, next track id) is the clip's own.
        h.movieHeader = timed(moov.bodyOf("mvhd"), false).left(3 + 16 + 52);
        h.userData = moov.bodyOf("udta");
        h.metadata = moov.bodyOf("meta");
        for (const Node& trak : moov.children) {
            if (trak.type != "trak") continue;
            TrackHeader t;
            const QByteArray tkhd = trak.bodyOf("tkhd");
            t.id = qFromBigEndian<quint32>(tkhd.constData() + (tkhd[0] == 1 ? 20 : 12));
            t.trackHeader = timed(tkhd, true);
            t.apertures = trak.bodyOf("tapt");
            t.userData = trak.bodyOf("udta");
            t.metadata = trak.bodyOf("meta");
            for (const Node& c : trak.children)
                if (!QByteArrayList{"tkhd", "tapt", "edts", "tref", "mdia", "udta", "meta"}.contains(c.type)) t.extras += c.type + c.body;
            if (const Node* mdia = trak.child("mdia")) {
                for (const Node& c : mdia->children)
                    if (!QByteArrayList{"mdhd", "hdlr", "minf"}.contains(c.type)) t.extras += c.type + c.body;
                t.mediaHeader = timed(mdia->bodyOf("mdhd"), false);
                t.mediaHandler = mdia->bodyOf("hdlr");
                if (const Node* minf = mdia->child("minf")) {
                    t.dataHandler = minf->bodyOf("hdlr");
                    for (const char* kind : {"vmhd", "smhd", "gmhd", "nmhd"})
                        if (minf->child(kind)) t.mediaInfo = minf->bodyOf(kind);
                    if (const Node* stbl = minf->child("stbl")) t.sampleDescription = stbl->bodyOf("stsd");
                }
            }
            h.tracks[t.id] = t;
        }
    }
    return h;
}

// Turns the picture track 90° as a phone does: the matrix of its track header, (0 1 0, -1 0 0, 0 0 1).
void turnPicture(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray data = f.readAll();
    const qint64 tkhd = data.indexOf("tkhd");   // ffmpeg writes the picture's track first
    ASSERT_GT(tkhd, 0);
    const qint64 matrix = tkhd + 4 + (data[tkhd + 4] == 1 ? 96 : 84) - 44;
    const quint32 turned[9] = {0, 0x00010000, 0, 0xFFFF0000, 0, 0, 0, 0, 0x40000000};
    for (int k = 0; k < 9; ++k) qToBigEndian<quint32>(turned[k], data.data() + matrix + 4 * k);
    ASSERT_TRUE(f.seek(0) && f.write(data) == data.size());
}

std::string hex(const QByteArray& b) { return b.toHex().toStdString(); }
std::map<std::string, std::string> text(const std::map<QByteArray, QByteArray>& m)
{
    std::map<std::string, std::string> out;
    for (const auto& [k, v] : m) out[k.toStdString()] = v.toStdString();
    return out;
}
std::map<int, std::string> hex(const std::map<int, QByteArray>& m)
{
    std::map<int, std::string> out;
    for (const auto& [k, v] : m) out[k] = hex(v);
    return out;
}

// Puts a box at the end of the first track (`where` "trak") or of its media ("mdia"), growing the
// boxes around it (the header is the file's last box: no sample moves).
void insertBox(QByteArray& data, const QByteArray& where, const QByteArray& box)
{
    const qint64 moov = data.lastIndexOf("moov") - 4;
    const qint64 trak = data.indexOf("trak", moov) - 4;
    const qint64 mdia = data.indexOf("mdia", trak) - 4;
    ASSERT_TRUE(moov > 0 && trak > moov && mdia > trak);
    const qint64 into = where == "trak" ? trak : mdia;
    const qint64 end = into + qFromBigEndian<quint32>(data.constData() + into);
    data.insert(end, box);
    for (const qint64 at : {moov, trak, where == "mdia" ? mdia : -1})
        if (at >= 0) qToBigEndian<quint32>(qFromBigEndian<quint32>(data.constData() + at) + quint32(box.size()), data.data() + at);
}
QByteArray boxOf(const char* type, const QByteArray& body)
{
    QByteArray size(4, '\0');
    qToBigEndian<quint32>(quint32(body.size() + 8), size.data());
    return size + type + body;
}
// What a camera adds: an XMP packet in a uuid box of the file, a uuid box of its own in the picture
// track (as a spherical video's), an extended language (ISO's elng) of the picture's media, and the
// 32 zero bits that end QuickTime's user data lists.
void cameraBoxes(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray data = f.readAll();
    const qint64 moov = data.lastIndexOf("moov") - 4, udta = data.lastIndexOf("udta") - 4;
    ASSERT_TRUE(moov > 0 && udta > moov);
    data.insert(udta + qFromBigEndian<quint32>(data.constData() + udta), QByteArray(4, '\0'));
    for (const qint64 at : {moov, udta}) qToBigEndian<quint32>(qFromBigEndian<quint32>(data.constData() + at) + 4, data.data() + at);
    insertBox(data, "trak", boxOf("uuid", QByteArray::fromHex("ffcc8263f8554a938814587a02521fdd") + "<rdf:SphericalVideo/>"));
    insertBox(data, "mdia", boxOf("elng", QByteArray(4, '\0') + "en-GB" + QByteArray(1, '\0')));
    data += boxOf("uuid", QByteArray::fromHex("be7acfcb97a942e89c71999491e3afac") + "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
    ASSERT_TRUE(f.seek(0) && f.write(data) == data.size());
}

// Moves the movie's metadata (mdta keys) from its user data to the movie header, as an iPhone holds
// it: the user data that holds only the metadata becomes an empty free box before it.
void metadataAsAPhoneHoldsIt(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray data = f.readAll();
    const qint64 udta = data.lastIndexOf("udta") - 4;
    ASSERT_GT(udta, 0);
    ASSERT_EQ(data.mid(udta + 12, 4), QByteArray("meta"));
    ASSERT_EQ(qFromBigEndian<quint32>(data.constData() + udta), qFromBigEndian<quint32>(data.constData() + udta + 8) + 8);
    qToBigEndian<quint32>(8, data.data() + udta);
    data.replace(udta + 4, 4, "free");
    ASSERT_TRUE(f.seek(0) && f.write(data) == data.size());
}

// What the libraries read of a file: the codec tag, side data, marks, pixel aspect and metadata of
// each stream, and the file's metadata.
struct Read {
    struct Stream {
        int id = 0;
        quint32 tag = 0;
        std::map<int, QByteArray> sideData;
        int disposition = 0;
        AVRational sar{0, 1};
        std::map<QByteArray, QByteArray> metadata;
    };
    std::vector<Stream> streams;
    std::map<QByteArray, QByteArray> metadata;
};
std::map<QByteArray, QByteArray> dictionary(const AVDictionary* d)
{
    std::map<QByteArray, QByteArray> out;
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(d, "", e, AV_DICT_IGNORE_SUFFIX))) out[e->key] = e->value;
    return out;
}
Read readOf(const QString& path)
{
    Read r;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return r;
    avformat_find_stream_info(fmt, nullptr);
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* st = fmt->streams[i];
        Read::Stream s;
        s.id = st->id;
        s.tag = st->codecpar->codec_tag;
        for (int k = 0; k < st->nb_side_data; ++k)
            s.sideData[st->side_data[k].type] = QByteArray(reinterpret_cast<const char*>(st->side_data[k].data), int(st->side_data[k].size));
        s.disposition = st->disposition;
        s.sar = st->sample_aspect_ratio;
        s.metadata = dictionary(st->metadata);
        // A clip's time code is that of its own first picture (test_qtime_tracks holds it to that).
        s.metadata.erase("timecode");
        r.streams.push_back(s);
    }
    r.metadata = dictionary(fmt->metadata);
    // A clip is a MOV file: its brands are QuickTime's, whatever the movie's were.
    for (const char* brand : {"major_brand", "minor_version", "compatible_brands"}) r.metadata.erase(brand);
    avformat_close_input(&fmt);
    return r;
}

// A movie: how it is made (programs and their arguments before the output's name, "@/" for the folder),
// and what may be done to it after.
struct Movie {
    QString name;
    QList<QStringList> steps;
    void (*after)(const QString&) = nullptr;
};

void PrintTo(const Movie& m, std::ostream* os) { *os << m.name.toStdString(); }

const QStringList kH264{"-c:v", "libx264", "-pix_fmt", "yuv420p"};
QStringList pictures(const QString& size = QStringLiteral("320x240"))
{
    return {"ffmpeg", "-f", "lavfi", "-i", QStringLiteral("testsrc2=duration=4:size=%1:rate=25").arg(size)};
}
QStringList tone(double seconds = 4, int rate = 48000, int frequency = 440)
{
    return {"-f", "lavfi", "-i", QStringLiteral("sine=frequency=%1:duration=%2:sample_rate=%3").arg(frequency).arg(seconds).arg(rate)};
}
const QStringList kTwoSounds{"-map", "0:v", "-map", "1:a", "-map", "2:a", "-c:a", "aac"};
const QStringList kHdr{"--max-content-light", "0:1000", "--max-frame-light", "0:400", "--max-luminance", "0:1000",
                       "--min-luminance", "0:0.005", "--chromaticity-coordinates", "0:0.68,0.32,0.265,0.69,0.15,0.06",
                       "--white-colour-coordinates", "0:0.3127,0.329"};

const std::vector<Movie>& movies()
{
    static const std::vector<Movie> table = {
        // Turned 90° by the picture track's matrix, as phones store a portrait picture.
        {"turned.mov", {pictures() + tone() + kH264 + QStringList{"-c:a", "aac"}}, turnPicture},
        {"turned.mp4", {pictures() + tone() + kH264 + QStringList{"-c:a", "aac"}}, turnPicture},
        // Its header before its samples, as a phone's or a web page's.
        {"hvc1.mp4",
         {pictures() + tone()
          + QStringList{"-c:v", "libx265", "-tag:v", "hvc1", "-x265-params", "log-level=error", "-c:a", "aac", "-movflags", "+faststart"}}},
        // HEVC 10-bit with its mastering display and light levels in the container (mkvmerge writes
        // them, ffmpeg copies them into the MOV file), and colours.
        {"hdr10.mov",
         {pictures() + tone() + QStringList{"-c:v", "libx265", "-pix_fmt", "yuv420p10le", "-x265-params", "log-level=error", "-color_primaries",
                                            "bt2020", "-color_trc", "smpte2084", "-colorspace", "bt2020nc", "-c:a", "aac", "@/hdr10 source.mkv"},
          QStringList{"mkvmerge", "-q", "-o", "@/hdr10.mkv"} + kHdr + QStringList{"@/hdr10 source.mkv"},
          QStringList{"ffmpeg", "-i", "@/hdr10.mkv", "-c", "copy", "-tag:v", "hvc1"}}},
        // A file of another kind: what the libraries read of it.
        {"pal.dv", {pictures("720x576") + tone() + QStringList{"-c:v", "dvvideo", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-ac", "2"}}},
        // Two sound tracks: the movie plays the second (the first off); its language and handler name,
        // the movie's title and creation time.
        {"marks off on.mov",
         {pictures() + tone() + tone(4, 44100, 880) + kH264 + kTwoSounds
          + QStringList{"-disposition:a:0", "0", "-disposition:a:1", "default", "-metadata:s:a:0", "language=fra", "-metadata:s:a:1",
                        "language=eng", "-metadata:s:a:0", "handler_name=Commentaire", "-metadata:s:v", "handler_name=Camera",
                        "-metadata", "title=Two sounds", "-metadata", "creation_time=2024-05-01T10:20:30Z"}}},
        // Both played (a screen recording's microphone and system sound), the first for 1.4 s only.
        {"marks on on.mov",
         {pictures() + tone(1.4) + tone(4, 44100, 880) + kH264 + kTwoSounds
          + QStringList{"-disposition:a:0", "default", "-disposition:a:1", "default"}}},
        // AAC at 96 kHz: a version 0 description in MP4, version 2 to the MOV writer.
        {"aac 96k.mp4", {pictures() + tone(4, 96000) + kH264 + QStringList{"-c:a", "aac"}}},
        // Pixels twice as wide as high (a container pixel aspect, the track header 640 wide).
        {"anamorphic.mov", {pictures() + tone() + kH264 + QStringList{"-aspect", "8:3", "-c:a", "aac"}}},
        {"anamorphic.mp4", {pictures() + tone() + kH264 + QStringList{"-aspect", "8:3", "-c:a", "aac"}}},
        // DV in MOV: its format (dvcp), pixel aspect and fields as ffmpeg's MOV writer put them.
        {"dv.mov", {pictures("720x576") + tone() + QStringList{"-c:v", "dvvideo", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-ac", "2"}}},
        // H.263 in 3GP: "s263" (the MOV writer's is "h263"), pixel aspect 12:11.
        {"h263.3gp", {pictures("176x144") + tone(4, 16000) + QStringList{"-c:v", "h263", "-c:a", "aac"}}},
        // Interlaced MPEG-2, top field first, with its colours.
        {"fields.mov",
         {pictures("720x576") + tone() + QStringList{"-c:v", "mpeg2video", "-flags", "+ilme+ildct", "-top", "1", "-field_order", "tt",
                                                    "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709",
                                                    "-c:a", "pcm_s24le"}}},
        // A camera's: udta items (title, make, model, place), a creation time, and boxes of its own.
        // A camera's time code: the writer makes each clip's timecode track, which takes the movie's headers.
        {"timecode.mov", {pictures() + tone() + kH264 + QStringList{"-c:a", "aac", "-timecode", "01:00:00:00"}}},
        {"camera.mov",
         {pictures() + tone() + kH264
          + QStringList{"-c:a", "aac", "-metadata", "title=Beach", "-metadata", "make=Canon", "-metadata", "model=EOS R", "-metadata",
                        "location=+48.8584+002.2945/", "-metadata", "creation_time=2023-07-14T09:30:00Z"}},
         cameraBoxes},
        // A phone's: mdta keys in the movie header's metadata.
        {"phone.mov",
         {pictures() + tone() + kH264
          + QStringList{"-c:a", "aac", "-movflags", "use_metadata_tags", "-metadata", "com.apple.quicktime.make=Apple", "-metadata",
                        "com.apple.quicktime.model=iPhone 12", "-metadata", "com.apple.quicktime.location.ISO6709=+48.8584+002.2945+035.000/",
                        "-metadata", "creation_time=2023-07-14T09:30:00Z"}},
         metadataAsAPhoneHoldsIt},
    };
    return table;
}

class QTimeFaithful : public ::testing::TestWithParam<Movie> {
protected:
    static void SetUpTestSuite() { folder_.open(); }
    static void TearDownTestSuite() { folder_.close(); }
    static QString path(const QString& name) { return folder_.path(name); }
    static bool run(QStringList args)
    {
        const QString program = args.takeFirst();
        if (program == QLatin1String("ffmpeg")) return ffmpeg(QStringList{"-y", "-v", "error"} + args);
        QProcess p;
        p.start(program, args);
        return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    // The movie, made the first time it is asked for (and the movies it is made from).
    static QString made(const QString& name)
    {
        static std::map<QString, QString> done;
        if (const auto found = done.find(name); found != done.end()) return found->second;
        const auto movie = std::find_if(movies().begin(), movies().end(), [&](const Movie& m) { return m.name == name; });
        if (movie == movies().end()) return {};
        for (const QStringList& step : movie->steps)
            for (const QString& a : step)
                if (a.startsWith(QLatin1String("@/")) && a.mid(2) != name) made(a.mid(2));
        for (int k = 0; k < movie->steps.size(); ++k) {
            QStringList args;
            for (const QString& a : movie->steps[k]) args << (a.startsWith(QLatin1String("@/")) ? path(a.mid(2)) : a);
            if (k == movie->steps.size() - 1) args << path(name);
            EXPECT_TRUE(run(args)) << args.join(' ').toStdString();
        }
        if (movie->after) movie->after(path(name));
        return done[name] = path(name);
    }

    static inline testsupport::SuiteFolder folder_;
};

// Each clip, as the libraries read it: the movie's codec tag, side data (byte for byte: the parts check
// refuses a clip whose turn differs), marks, pixel aspect and metadata, track by track (the clips of
// these movies number their tracks as the movies do), and the movie's metadata.
void expectReadAsTheMovie(const QString& film, const QString& clip)
{
    const Read movie = readOf(film), cut = readOf(clip);
    ASSERT_FALSE(cut.streams.empty());
    // A file of another kind has its own tags, marks and metadata, and streams numbered from 0: the
    // MOV writer plays a track of each kind, names itself, and takes no time code (the movie's first
    // would not be the clip's).
    const bool quickTime = !film.endsWith(QLatin1String(".dv"));
    if (quickTime) EXPECT_EQ(text(cut.metadata), text(movie.metadata));
    for (size_t k = 0; k < cut.streams.size(); ++k) {
        const Read::Stream& c = cut.streams[k];
        SCOPED_TRACE("track " + std::to_string(c.id));
        const auto m = quickTime ? std::find_if(movie.streams.begin(), movie.streams.end(), [&](const Read::Stream& s) { return s.id == c.id; })
                                 : movie.streams.begin() + qint64(k);
        ASSERT_NE(m, movie.streams.end());
        if (quickTime) EXPECT_EQ(c.tag, m->tag);
        EXPECT_EQ(hex(c.sideData), hex(m->sideData));
        if (quickTime) EXPECT_EQ(c.disposition, m->disposition);
        EXPECT_EQ(av_cmp_q(c.sar, m->sar), 0) << c.sar.num << ":" << c.sar.den << " against " << m->sar.num << ":" << m->sar.den;
        if (quickTime) EXPECT_EQ(text(c.metadata), text(m->metadata));
    }
}

// Each clip, box by box: every field of the movie's header and of each of its tracks' but what is the
// clip's own (track ids, lengths, time scales, edit lists, sample tables).
void expectHeldAsTheMovie(const QString& film, const QString& clip)
{
    const Header movie = headerOf(film), cut = headerOf(clip);
    ASSERT_FALSE(cut.tracks.empty());
    EXPECT_EQ(hex(cut.movieHeader), hex(movie.movieHeader));
    EXPECT_EQ(hex(cut.userData), hex(movie.userData));
    EXPECT_EQ(hex(cut.metadata), hex(movie.metadata));
    EXPECT_EQ(hex(cut.fileExtras), hex(movie.fileExtras));
    for (const auto& [id, c] : cut.tracks) {
        SCOPED_TRACE("track " + std::to_string(id));
        ASSERT_EQ(movie.tracks.count(id), 1u);
        const TrackHeader& m = movie.tracks.at(id);
        EXPECT_EQ(hex(c.trackHeader), hex(m.trackHeader));
        EXPECT_EQ(hex(c.mediaHeader), hex(m.mediaHeader));
        EXPECT_EQ(hex(c.mediaHandler), hex(m.mediaHandler));
        EXPECT_EQ(hex(c.mediaInfo), hex(m.mediaInfo));
        if (!m.dataHandler.isEmpty()) EXPECT_EQ(hex(c.dataHandler), hex(m.dataHandler));
        if (!m.apertures.isEmpty()) EXPECT_EQ(hex(c.apertures), hex(m.apertures));
        if (!m.userData.isEmpty()) EXPECT_EQ(hex(c.userData), hex(m.userData));
        EXPECT_EQ(hex(c.metadata), hex(m.metadata));
        EXPECT_EQ(hex(c.extras), hex(m.extras));
        EXPECT_EQ(hex(c.sampleDescription), hex(m.sampleDescription));
    }
}

TEST_P(QTimeFaithful, EachClipHoldsItsTracksAsTheMovieHoldsThem)
{
    const QString film = made(GetParam().name);
    ASSERT_TRUE(QFile::exists(film));
    const double seconds = 1.5;
    const int count = int(media::clipCount(media::cutFacts(film), seconds));
    ASSERT_EQ(count, 3);
    media::Cutter cutter(film);
    const int movieTracks = int(readOf(film).streams.size());
    for (int i = 1; i <= count; ++i) {
        SCOPED_TRACE("clip " + std::to_string(i));
        const QString clip = path(QStringLiteral("Clip_%1.mov").arg(i));
        ASSERT_TRUE(cutter.cut(seconds * (i - 1), i == count ? HUGE_VAL : seconds, clip));
        // A clip past the end of a sound track holds the others.
        const bool sameTracks = int(readOf(clip).streams.size()) == movieTracks;
        EXPECT_TRUE(sameTracks || GetParam().name == QLatin1String("marks on on.mov"));
        expectReadAsTheMovie(film, clip);
        if (!film.endsWith(QLatin1String(".dv"))) expectHeldAsTheMovie(film, clip);
        QFile::remove(clip);
    }
}

INSTANTIATE_TEST_SUITE_P(Movies, QTimeFaithful, ::testing::ValuesIn(movies()), [](const auto& info) {
    QString n = info.param.name;
    for (QChar& c : n)
        if (!c.isLetterOrNumber()) c = QLatin1Char('_');
    return n.toStdString();
});

} // namespace
