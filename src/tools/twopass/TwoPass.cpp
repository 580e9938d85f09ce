#include "tools/twopass/TwoPass.h"

#include "core/WindowP.h"
#include "platform/Text.h"
#include "tools/common/OutputCheck.h"
#include "tools/encode/AviSource.h"
#include "tools/encode/Readers.h"

#include <QFile>
#include <QSaveFile>

#include <cmath>
#include <cstdlib>

namespace twopass {

const QStringList& frameRates()
{
    static const QStringList r{"24000/1001", "24", "25", "30000/1001", "30", "50", "60000/1001", "60"};
    return r;
}

const QStringList& sampleRates()
{
    static const QStringList r{"8000",  "11025", "12000", "16000", "22050", "24000", "32000",
                               "44100", "48000", "64000", "88200", "96000", "192000"};
    return r;
}

QString refusal(const Form& f)
{
    auto numeric = [](const QString& t) { return WindowP::IsNumeric(t); };
    const bool bitrate = f.rate == Rate::Bitrate, dataSize = f.rate == Rate::DataSize;
    if (bitrate && !numeric(f.bitrate)) return QStringLiteral("Please enter an integer for video bitrate");
    if (dataSize && !numeric(f.dataSize)) return QStringLiteral("Please enter an integer for data size");
    if (f.size) {
        if (!numeric(f.crop[0]) || !numeric(f.crop[1])) return QStringLiteral("Please enter an integer for crop size");
        if (!numeric(f.resize[0])) return QStringLiteral("Please enter an integer for rescaled width");
        if (!numeric(f.resize[1])) return QStringLiteral("Please enter an integer for rescaled height");
    }
    if (f.visual)
        for (const QString& a : f.adjust)
            if (!numeric(a)) return QStringLiteral("Please enter an integer");
    if (!numeric(f.audioBitrate)) return QStringLiteral("Please enter an integer for audio bitrate");
    // Without a target neither pass 2 could be built.
    if (f.rate == Rate::None) return QStringLiteral("Please choose a target bitrate or a target data size.");
    if (bitrate && f.bitrate.isEmpty()) return QStringLiteral("Please set a target video bitrate.");
    if (bitrate && (text::Val(f.bitrate) < 300 || text::Val(f.bitrate) > 5000))
        return QStringLiteral("The video bitrate you have entered is invalid.");
    if (dataSize && f.dataSize.isEmpty()) return QStringLiteral("Please set a target file size.");
    if (dataSize && (text::Val(f.dataSize) < 10 || text::Val(f.dataSize) > 10000))
        return QStringLiteral("The data size you have entered is invalid.");
    if (f.audioBitrate.isEmpty() || f.audioBitrate == QLatin1String("0")) return QStringLiteral("Please set an audio bitrate.");
    if (text::Val(f.audioBitrate) < 70 || text::Val(f.audioBitrate) > 400)
        return QStringLiteral("The audio bitrate you have entered is invalid.");
    if (f.audio == Audio::None) return QStringLiteral("Please select an audio encoder.");
    if (f.fpsIndex == 0) return QStringLiteral("Please choose a frame rate.");
    if (f.audio == Audio::Mp3 && f.modeIndex == 0) return QStringLiteral("Please choose an audio encoding mode.");
    if (f.audio == Audio::Aac && f.sampleIndex == 0) return QStringLiteral("Please choose an audio sampling rate.");
    // ffmpeg's aac encoder stops at 96 kHz.
    if (f.audio == Audio::Aac && f.samplerate == QLatin1String("192000"))
        return QStringLiteral("AAC audio cannot be sampled at 192,000 Hz. Please choose a lower sampling rate.");
    return {};
}

QString sliderText(int position)
{
    const int a = std::abs(position);
    QString t = position < 0 ? QStringLiteral("-") : QString();
    if (a / 10) t += QString::number(a / 10);
    t += QLatin1Char('.');
    if (a % 10) t += QString::number(a % 10);
    if (t.endsWith(QLatin1Char('.'))) t += QLatin1Char('0');
    return t;
}

namespace {
// The crop and the scale as typed, but a crop side beyond the picture's (`whole`, the turned stored
// size; empty when the movie cannot be read), which takes the whole side: mplayer's crop (the
// preview's) does so by itself, ffmpeg's refuses it ("Conversion failed!"), so both are given the
// side itself.
QString sizeFilters(const Form& f, QSize whole)
{
    auto side = [](const QString& typed, int most) { return most > 0 && typed.toInt() > most ? QString::number(most) : typed; };
    return QStringLiteral("crop=") + side(f.crop[0], whole.width()) + QLatin1Char(':') + side(f.crop[1], whole.height())
           + QStringLiteral(",scale=") + f.resize[0] + QLatin1Char(':') + f.resize[1];
}

// The crop and scale sizes the form's texts give (0 where a text is no number).
QSize cropSize(const Form& f) { return {f.crop[0].toInt(), f.crop[1].toInt()}; }
QSize scaleSize(const Form& f) { return {f.resize[0].toInt(), f.resize[1].toInt()}; }

// `turned`: the picture turned as shown, its pixels kept (the grid of the crop fields); `square`:
// the same at square pixels; `shape`: the filter that says what the output is shown at, last.
QString joinFilters(const Form& f, const media::ExportPicture& picture, const QString& turned, const QString& square,
                    const QString& eq, const QString& shape)
{
    QStringList parts;
    const QString first = f.size ? turned : square;
    if (!first.isEmpty()) parts << first;
    if (f.size) parts << sizeFilters(f, picture.turnedStored());
    if (f.visual) parts << eq;
    if (!shape.isEmpty()) parts << shape;
    return parts.join(QLatin1Char(','));
}
} // namespace

QString filterChain(const Form& f, const media::ExportPicture& picture)
{
    // Neither size is known for a movie that cannot be read: no display size then.
    const QString shape = f.size ? media::mplayerDisplaySize(scaleSize(f), media::adjustedPixelAspect(picture, cropSize(f), scaleSize(f)))
                                 : media::mplayerDisplaySize(picture.squareSize());
    return joinFilters(f, picture, picture.look.turn.mplayerFilters(), media::mplayerSquareFilters(picture),
                       QStringLiteral("eq2=") + f.adjust[0] + QLatin1Char(':') + f.adjust[1] + QLatin1Char(':') + f.adjust[2]
                           + QLatin1Char(':') + f.adjust[3],
                       shape);
}

QString ffmpegFilterChain(const Form& f, const media::ExportPicture& picture)
{
    const double aspect = f.size ? media::adjustedPixelAspect(picture, cropSize(f), scaleSize(f)) : 0;
    return joinFilters(f, picture, media::keptShapeFilters(picture), media::squareFilters(picture),
                       QStringLiteral("eq=gamma=") + f.adjust[0] + QStringLiteral(":contrast=") + f.adjust[1]
                           + QStringLiteral(":brightness=") + f.adjust[2] + QStringLiteral(":saturation=") + f.adjust[3],
                       aspect > 0 ? media::ffmpegPixelShape(aspect) : QString());
}

Lines buildLines(const Form& f, const QString& program, const QString& movie, const QString& output, double seconds,
                 int sourceRate)
{
    Lines l;
    // A data size is the video's, as MEncoder's Xvid takes it (-N kB): the video bit rate that fills
    // it over the movie's length.
    QString videoRate = f.bitrate;
    if (f.rate == Rate::DataSize)
        videoRate = QString::number(qMax<qint64>(1, qRound64(text::Val(f.dataSize) * 8000.0 / (seconds > 0 ? seconds : 1))));
    // Both passes encode the same pictures: Xvid's second pass shares out the bits by what the first
    // measured of each picture, and a first pass of other pictures (the whole picture where the
    // second crops and scales it) lands far off the rate (116 kbit/s for 300 asked).
    const QString chain = ffmpegFilterChain(f, media::exportPicture(movie));
    const QStringList head{program, "-nostdin", "-y", "-nostats", "-progress", "pipe:1"};
    const QStringList video = tools::aviVideoWords(tools::AviVideo::Xvid, videoRate, f.fps) + QStringList{"-vtag", "XVID"};
    // Both passes show the first picture while the second's sound priming plays.
    const tools::AviLead lead = tools::aviLead(f.audio, f.samplerate, sourceRate, f.fps);
    const media::PictureClock clock = tools::aviClock(movie);
    l.pass1 = head + tools::aviSource(movie, chain, f.fps, lead.pictures, clock, false) + video
              + QStringList{"-pass", "1", "-an", "-f", "avi", "/dev/null"};
    const QStringList audio = tools::aviSoundWords(f.audio, f.mp3Mode, f.audioBitrate, f.samplerate, sourceRate, lead.silence);
    l.pass2 = head + tools::aviSource(movie, chain, f.fps, lead.pictures, clock) + video + QStringList{"-pass", "2"} + audio + QStringList{"-f", "avi", output};
    l.statsFile = QStringLiteral("ffmpeg2pass-0.log");
    return l;
}

QByteArray stillPicturesCoarse(const QByteArray& text, int* stills)
{
    // A frame's line: its type, quantizer, three macroblock counts, its length, the length of its
    // headers (and maybe a scaled length); '#' begins a comment.
    QList<QByteArray> lines = text.split('\n');
    auto fields = [](const QByteArray& line) { return line.simplified().split(' '); };
    auto isP = [](const QList<QByteArray>& f) { return f.size() >= 7 && (f[0] == "p" || f[0] == "P"); };
    double total = 0;
    int count = 0;
    for (const QByteArray& l : lines)
        if (const auto f = fields(l); isP(f)) {
            total += f[5].toLongLong();
            ++count;
        }
    // Runs of such pictures: at most 4 in a row (a 15 fps movie at 60) are repeats; a longer one is a
    // still scene, left as it was measured: each picture of it would take the quantizer 2 above the
    // last, and the moving pictures after it would come down from 31 by 2 a picture.
    constexpr int kLongestRepeat = 4;
    int n = 0;
    if (count > 0) {
        const double still = total / count / 10;
        QList<int> run;   // the lines of the still pictures in a row so far
        auto settle = [&] {
            if (run.size() <= kLongestRepeat)
                for (int i : run) {
                    QList<QByteArray> f = fields(lines[i]);
                    f[1] = "31";
                    lines[i] = f.join(' ');
                    ++n;
                }
            run.clear();
        };
        for (int i = 0; i < lines.size(); ++i) {
            const QList<QByteArray> f = fields(lines[i]);
            if (f.size() < 7 || f[0].startsWith('#')) continue;   // a comment or an empty line
            if (isP(f) && f[5].toLongLong() < still) run << i;
            else settle();
        }
        settle();
    }
    if (stills) *stills = n;
    return lines.join('\n');
}

bool settleStats(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = in.readAll();
    in.close();
    int stills = 0;
    const QByteArray settled = stillPicturesCoarse(text, &stills);
    if (stills == 0) return true;
    QSaveFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(settled) == settled.size() && out.commit();
}

QStringList previewArguments(const Form& f, const QString& movie)
{
    QStringList a{"-nosound"};
    const QString chain = filterChain(f, media::exportPicture(movie));
    if (!chain.isEmpty()) a << "-vf" << chain;
    return a + tools::mplayerPictureSource(movie);
}

} // namespace twopass
