// The table of movies (tests/splits_table.h) split by sAVI, and movies whose sound another writer
// stored otherwise than FFmpeg's AVI writer (in chunks of its own size, on a clock of bytes), split
// by sAVI too.
#include "splits_table.h"

TEST_P(SplitsTable, EveryPictureAndEverySampleOnceInThePartsOfEachSplit) { splitRow(SAvi); }
INSTANTIATE_TEST_SUITE_P(Rows, SplitsTable, ::testing::ValuesIn(rowsFor(SAvi)), rowName);

namespace {

constexpr Sound kAc3{1536, 1};

// The parts' sound against the movie's where its decoder dithers (AC-3 fills the mantissas it was
// given no bits for with noise, from a generator a part's decoding starts afresh): the parts' samples,
// one part after the other, are the movie's, within `tolerance`, but for the first `skip` of each
// part after the first (the frames its decoder needs before it gives the movie's own), and as many.
QString soundWithin(const QString& movie, const QStringList& parts, qint64 skip, int tolerance)
{
    const std::vector<qint16> whole = samples(movie);
    QStringList faults;
    qint64 at = 0;
    for (int i = 0; i < parts.size(); ++i) {
        const std::vector<qint16> part = samples(parts[i]);
        qint64 off = 0, first = -1;
        for (qint64 k = i > 0 ? skip : 0; k < qint64(part.size()); ++k)
            if (at + k >= qint64(whole.size()) || std::abs(int(part[size_t(k)]) - int(whole[size_t(at + k)])) > tolerance) {
                ++off;
                if (first < 0) first = k;
            }
        if (off > 0)
            faults << QStringLiteral("part %1: %2 of its %3 samples are not the movie's from its sample %4 on, the movie's %5")
                          .arg(i + 1).arg(off).arg(part.size()).arg(first).arg(at + first);
        at += qint64(part.size());
    }
    if (at != qint64(whole.size())) faults << QStringLiteral("the parts play %1 samples, the movie %2").arg(at).arg(whole.size());
    return faults.join(QLatin1Char('\n'));
}

// A movie whose sound another writer stored: mencoder's, or ffmpeg's with its sound stored again in
// chunks of `bytes` (testsupport::soundInChunksOf), by the byte with a block align of `blockAlign`
// where that is not 0, as AVI-Mux and VirtualDub store MP3 and AC-3.
struct Chunked {
    const char* name;
    // Commands that make the movie, as the table's rows have them: each a program and its words,
    // "@/" standing for the movie folder; the last one's last word is the movie.
    std::vector<QStringList> make;
    Sound sound;
    qsizetype bytes;    // 0: the chunks as the last program wrote them
    quint32 blockAlign;
    bool dithered = false;   // its decoder dithers: its samples are judged within a step (soundWithin)
};

const std::vector<Chunked>& chunkedRows()
{
    static const std::vector<Chunked> r = {
        // AC-3 at 192 kb/s in chunks of 250 bytes, shorter than its frames of 768, behind 50
        // pictures a second: its last frame runs on over the last picture's chunk.
        {"ac3 by the byte in chunks of 250.avi",
         {{"ffmpeg", "-f", "lavfi", "-i", pictures(10, "50"), "-f", "lavfi", "-i", chirp(10, 48000), "-c:v", "mpeg4", "-bf", "0", "-b:v", "3000k",
          "-g", "50", "-c:a", "ac3", "-b:a", "192k", "-ac", "2", "@/ac3 by the byte in chunks of 250.avi"}},
         kAc3, 250, 1, true},
        // MP3 at 128 kb/s in chunks of 7 bytes.
        {"mp3 by the byte in chunks of 7.avi",
         {{"ffmpeg", "-f", "lavfi", "-i", pictures(10, "25", 15), "-f", "lavfi", "-i", chirp(10, 44100), "-c:v", "mpeg4", "-bf", "0", "-b:v",
          "3000k", "-g", "25", "-c:a", "libmp3lame", "-b:a", "128k", "-ac", "2", "@/mp3 by the byte in chunks of 7.avi"}},
         kMp3, 7, 1},
        // 16-bit stereo PCM in chunks of 1,101 samples, which no picture's length holds whole.
        {"pcm in chunks of 1101 samples.avi",
         {{"ffmpeg", "-f", "lavfi", "-i", pictures(10, "25", 15), "-f", "lavfi", "-i", chirp(10, 44100), "-c:v", "mpeg4", "-bf", "0", "-b:v",
          "3000k", "-g", "25", "-c:a", "pcm_s16le", "-ac", "2", "@/pcm in chunks of 1101 samples.avi"}},
         kPcm, 4404, 0},
        // mencoder's stream copy of a DVD's AC-3 and DTS (here from Matroska): a frame a chunk,
        // counted by the chunk (sample size 0) on a clock of bytes (scale 1, rate the bytes a
        // second, block align 1), which FFmpeg's reader times each chunk by as it plays.
        {"ac3 mencoder copy.avi",
         {{"ffmpeg", "-f", "lavfi", "-i", pictures(10, "25", 15), "-f", "lavfi", "-i", chirp(10, 48000), "-c:v", "mpeg4", "-bf", "0",
           "-b:v", "3000k", "-g", "25", "-c:a", "ac3", "-b:a", "192k", "-ac", "2", "@/ac3 source.mkv"},
          {"mencoder", "-really-quiet", "@/ac3 source.mkv", "-ovc", "copy", "-oac", "copy", "-o", "@/ac3 mencoder copy.avi"}},
         kAc3, 0, 0, true},
        {"dts mencoder copy.avi",
         {{"ffmpeg", "-f", "lavfi", "-i", pictures(6, "25", 15), "-f", "lavfi", "-i", chirp(6, 48000), "-c:v", "mpeg4", "-bf", "0",
           "-b:v", "3000k", "-g", "25", "-c:a", "dca", "-strict", "-2", "-ac", "2", "@/dts source.mkv"},
          {"mencoder", "-really-quiet", "@/dts source.mkv", "-ovc", "copy", "-oac", "copy", "-o", "@/dts mencoder copy.avi"}},
         kDts, 0, 0},
        // mencoder's stream copy of PCM, on a clock of bytes likewise, whose format claims some
        // 800 MB a second: the AVI writer, guessing the parts' length from that rate, reserved
        // 317 KB of header in each part.
        {"pcm mencoder copy.avi",
         {{"ffmpeg", "-f", "lavfi", "-i", pictures(10, "25", 15), "-f", "lavfi", "-i", chirp(10, 48000), "-c:v", "mpeg4", "-bf", "0",
           "-b:v", "3000k", "-g", "25", "-c:a", "pcm_s16le", "-ac", "2", "@/pcm source.mkv"},
          {"mencoder", "-really-quiet", "@/pcm source.mkv", "-ovc", "copy", "-oac", "copy", "-o", "@/pcm mencoder copy.avi"}},
         kPcm, 0, 0},
    };
    return r;
}

class ChunkedSound : public SplitsTable {
public:
    void splitChunked()
    {
        const Chunked& c = chunkedRows()[GetParam()];
        SCOPED_TRACE(c.name);
        const QString folder = hostileFolder(tmp);
        QString why;
        for (const QStringList& step : c.make) ASSERT_TRUE(run(step, folder, &why)) << why.toStdString();
        const QString movie = folder + QLatin1Char('/') + QString::fromLatin1(c.name);
        if (c.bytes > 0) ASSERT_TRUE(soundInChunksOf(movie, c.bytes, c.blockAlign));
        ASSERT_TRUE(probed(movie).picture && probed(movie).sound);
        const QString base = split::aviBase(folder + QStringLiteral("/Piece.avi"));
        const QStringList parts = sizeSplit<Window4l>(&tools::handOff12, movie, folder + QStringLiteral("/Piece.avi"),
                                                      [base](int n) { return split::aviPartName(base, n); });
        EXPECT_EQ(soundHeaderFaults(movie, parts).toStdString(), "");
        // Parts of the 1 MB asked at most (a key-frame interval of these movies holds far less), and
        // together the movie's size but for their own headers and indexes: no chunk the movie lacks.
        qint64 total = 0;
        for (const QString& part : parts) {
            EXPECT_LE(QFileInfo(part).size(), 1024 * 1024) << part.toStdString();
            total += QFileInfo(part).size();
        }
        EXPECT_LE(total, QFileInfo(movie).size() * 11 / 10);
        if (c.dithered) {
            const QString faults = soundWithin(movie, parts, c.sound.warmUp * c.sound.frame, 1);
            EXPECT_TRUE(faults.isEmpty()) << faults.toStdString();
        }
        const Row row{c.name, {}, SAvi, c.dithered ? Sound{0, 0} : c.sound, nullptr};
        expectSizeParts(row, movie, folder, parts, QStringLiteral("Piece"));
        EXPECT_TRUE(noCanary(tmp));
    }
};

} // namespace

TEST_P(ChunkedSound, EveryPictureAndEverySampleOnceInTheParts) { splitChunked(); }
INSTANTIATE_TEST_SUITE_P(Rows, ChunkedSound, ::testing::Range<size_t>(0, chunkedRows().size()), [](const ::testing::TestParamInfo<size_t>& info) {
    std::string name = chunkedRows()[info.param].name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});
