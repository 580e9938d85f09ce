#include "tools/encode/AviSource.h"

#include "media/SoundTracks.h"
#include "tools/encode/Mp3.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace tools {

namespace {
// The samples the encoders put before the sound (LAME: its encoder delay and the decoder's,
// 576 + 529; FFmpeg's AAC: one frame), at the rate they are made at.
constexpr int kMp3Priming = 1105, kAacPriming = 1024;

// A frame rate as the forms give it ("25", "30000/1001"), 0 where it is none.
double rateOf(const QString& frameRate)
{
    const QStringList terms = frameRate.split(QLatin1Char('/'));
    const double num = terms.value(0).toDouble(), den = terms.size() > 1 ? terms.value(1).toDouble() : 1.0;
    return num > 0 && den > 0 ? num / den : 0;
}

// Whether the movie's picture times are put back on its own slots (aviPictureFilters): where a
// picture is no whole number of the container's ticks (23.976 fps in milliseconds), and the ticks are
// finer than a sixth of a picture.
bool snapped(const media::PictureClock& clock)
{
    const int64_t frameTicks = int64_t(clock.rateDen) * clock.tickDen, tickTicks = int64_t(clock.rateNum) * clock.tickNum;
    return frameTicks > 0 && tickTicks > 0 && frameTicks % tickTicks != 0 && 6 * tickTicks < frameTicks;
}
} // namespace

int aviSoundRate(const media::Facts& facts) { return facts.sound.present ? facts.sound.sampleRate : -1; }

AviLead aviLead(AviSound codec, const QString& aacRate, int sourceRate, const QString& frameRate)
{
    if (sourceRate < 0) return {};   // no sound: nothing plays before the pictures
    int made = codec == AviSound::Aac ? aacRate.toInt() : (mp3Rate(sourceRate) ? mp3Rate(sourceRate) : sourceRate);
    if (codec == AviSound::Mp3 && made <= 0) made = 44100;   // the commonest where the movie's is unknown
    const double fps = rateOf(frameRate);
    if (made <= 0 || fps <= 0) return {};
    const double priming = double(codec == AviSound::Aac ? kAacPriming : kMp3Priming) / made;
    AviLead lead;
    lead.pictures = int(std::ceil(priming * fps - 1e-9));
    lead.silence = lead.pictures / fps - priming;
    return lead;
}

double aviAlignment(const media::PictureClock& clock, const QString& frameRate)
{
    const double fps = rateOf(frameRate);
    if (clock.first < 0 || fps <= 0) return 0;
    const double place = clock.first * fps, later = std::ceil(place) - place;
    // A picture within a thousandth of a slot of one is on it.
    const double onSlot = later < 1e-3 || later > 1 - 1e-3 ? 0 : later / fps;
    // Times put back on the movie's slots are held in microseconds, which cannot hold 1/59.94 s: a
    // picture half a slot from two (every other one at 59.94 fps made at 29.97) would go to either by
    // a microsecond's rounding, and one of a pair shown where the other should be. A tick after the
    // slot (the move itself rounds to the half tick) puts every such picture past the half.
    return snapped(clock) ? onSlot + double(clock.tickNum) / clock.tickDen : onSlot;
}

QString aviPictureFilters(const QString& filters, const QString& frameRate, int leadSlots, const media::PictureClock& clock)
{
    // The fps filter fills every slot from 0 to the movie's end; the first picture is then shown
    // `leadSlots` more times while the sound's priming plays.
    QString chain = QStringLiteral("fps=%1:start_time=0").arg(frameRate);
    // The fps filter fills slots up to the stream's end, which ffmpeg puts after the last picture by
    // that picture's stored length, or else by the length the codec's own clock gives a picture: x264
    // on a 90 kHz clock (as in a transport stream or an MP4 without stored lengths) gives it a tick,
    // and the last picture then ends within its own slot and is never shown. An end less than half a
    // picture after the last one is put a whole picture of the movie's rate after it. Only the end is
    // moved (ffmpeg evaluates setpts on it with no packet position); the pictures keep their times.
    if (clock.rateNum > 0 && clock.rateDen > 0)
        chain.prepend(QStringLiteral("setpts='if(isnan(POS)*lt(T-PREV_INT,%2/%1/2),PREV_INPTS+%2/%1/TB,PTS)',")
                          .arg(clock.rateNum)
                          .arg(clock.rateDen));
    // Each picture's time put back on the movie's own slots counted from its first picture, where it
    // lies within the container's rounding of one (a tick and a half: the first picture's time, which
    // the others count from, is rounded too), in microseconds (a Matroska time base cannot hold
    // them). Only where `snapped` says: each time moves less than a quarter of a picture, so none
    // passes the stream's end (ffmpeg 5.1 loses a picture moved past it).
    if (snapped(clock)) {
        const QString slot = QStringLiteral("round((T-STARTT)*%1/%2)*%2/%1").arg(clock.rateNum).arg(clock.rateDen);
        const double tolerance = 1.5 * clock.tickNum / clock.tickDen;
        chain.prepend(QStringLiteral("settb=AVTB,setpts='if(lt(abs(T-STARTT-%1),%2),round((STARTT+%1)/TB),PTS)',")
                          .arg(slot, QString::number(tolerance, 'g', 6)));
    }
    if (leadSlots > 0) chain += QStringLiteral(",tpad=start=%1:start_mode=clone").arg(leadSlots);
    return filters.isEmpty() ? chain : chain + QLatin1Char(',') + filters;
}

media::PictureClock aviClock(const QString& movie) { return media::pictureClock(movie, aviTracks.picture); }

QStringList aviSource(const QString& movie, const QString& filters, const QString& frameRate, int leadSlots, const media::PictureClock& clock,
                      bool sound)
{
    QStringList w;
    // Both tracks move, so the sound keeps its place against the pictures: it is silent that much longer.
    if (const double later = aviAlignment(clock, frameRate); later > 0) w << QStringLiteral("-itsoffset") << QString::number(later, 'f', 6);
    w << QStringLiteral("-noautorotate") << QStringLiteral("-i") << movie << QStringLiteral("-map") << QStringLiteral("0:V:0");
    if (sound) w << QStringLiteral("-map") << QStringLiteral("0:a:0?");
    return w << QStringLiteral("-vf") << aviPictureFilters(filters, frameRate, leadSlots, clock);
}

QStringList aviVideoWords(AviVideo codec, const QString& bitrate, const QString& frameRate)
{
    QStringList w{QStringLiteral("-c:v")};
    int keyInterval = 250;
    if (codec == AviVideo::Xvid) {
        w << QStringLiteral("libxvid");
        const double fps = rateOf(frameRate);
        if (fps > 0 && fps < 1000) keyInterval = qMax(1, qRound(10 * fps));
    } else {
        // FFmpeg's rate control keeps to a quarter of the rate: with its own tolerance (4 Mbit/s) a
        // few seconds at 800 kbit/s came out 14 % over at 25 fps and 38 % at 60, whose repeated
        // pictures cost next to nothing; within 2 % so.
        w << QStringLiteral("mpeg4") << QStringLiteral("-vtag") << QStringLiteral("FMP4") << QStringLiteral("-bt")
          << QString::number(qMax(1, bitrate.toInt() / 4)) + QLatin1Char('k');
    }
    return w + QStringList{QStringLiteral("-b:v"), bitrate + QLatin1Char('k'), QStringLiteral("-fps_mode:v"), QStringLiteral("passthrough"),
                           QStringLiteral("-g"), QString::number(keyInterval)};
}

QStringList aviSoundWords(AviSound codec, Mp3Mode mode, const QString& bitrate, const QString& aacRate, int sourceRate, double silence)
{
    // Silent until the movie's sound starts, every sample of it kept, and `silence` more before it.
    // The encoder's priming lies before 0 on the output's time line: left to itself ffmpeg would move
    // every stream later so that none starts before 0, and the AVI writer, which puts the first
    // picture in the first chunk whatever its time, would leave the second slot empty.
    QString chain = QStringLiteral("aresample=first_pts=0");
    if (silence > 0) chain += QStringLiteral(",adelay=delays=%1:all=1").arg(silence * 1000, 0, 'f', 3);
    const QStringList head{QStringLiteral("-af"), chain, QStringLiteral("-avoid_negative_ts"), QStringLiteral("disabled")};
    if (codec == AviSound::Mp3) return head + ffmpegMp3(mode, bitrate, sourceRate);
    return head + QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), bitrate + QLatin1Char('k'),
                              QStringLiteral("-ar"), aacRate};
}

QString aviSoundRefusal(AviSound codec, Mp3Mode mode, int kbps, int aacRate, int channels)
{
    if (channels < 0) return {};   // no sound to make
    const QLocale english(QLocale::English);
    if (codec == AviSound::Mp3 && mode == Mp3Mode::Constant) {
        // MPEG-1 layer III's rates (LAME makes 32, 44.1 and 48 kHz sound here: tools/encode/Mp3.h).
        static const int rates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
        int nearest = rates[0];
        for (int r : rates)
            if (std::abs(r - kbps) < std::abs(nearest - kbps)) nearest = r;
        if (nearest == kbps) return {};
        // The rates named are those of the forms' 70 to 400 Kbps; below them 70 to 72 are made at 64.
        return QStringLiteral("Of the bitrates from 70 to 400 Kbps, constant-bitrate MP3 sound can be made at 80, 96, 112, 128, 160, "
                              "192, 224, 256 or 320 Kbps only: %1 Kbps would be made at %2. Please enter one of these bitrates.")
            .arg(kbps)
            .arg(nearest);
    }
    if (codec == AviSound::Mp3) {
        if (kbps <= 320) return {};
        return QStringLiteral("Average-bitrate MP3 sound can be made at 320 Kbps at most: %1 Kbps would be made at 320. Please "
                              "enter a lower audio bitrate.")
            .arg(kbps);
    }
    if (codec != AviSound::Aac) return {};
    // The most FFmpeg's AAC encoder made of one channel at each sample rate (above, over 400).
    struct Most { int rate, kbps; };
    static const Most most[] = {{8000, 37},   {11025, 51},  {12000, 56},  {16000, 75},  {22050, 103},
                                {24000, 112}, {32000, 146}, {44100, 202}, {48000, 221}, {64000, 360}};
    const auto row = std::find_if(std::begin(most), std::end(most), [&](const Most& m) { return m.rate == aacRate; });
    if (row == std::end(most)) return {};
    const int n = qMax(1, channels), made = row->kbps * n;
    if (kbps <= made) return {};
    const QString sound = channels > 0 ? QStringLiteral("this movie's sound (%1 channel%2)").arg(n).arg(n == 1 ? "" : "s")
                                       : QStringLiteral("one channel");
    const QString then = made >= 70 ? QStringLiteral("Please enter at most %1 Kbps or choose a higher sampling rate.").arg(made)
                                    : QStringLiteral("Please choose a higher sampling rate.");
    return QStringLiteral("AAC sound at %1 Hz can be made at %2 Kbps at most of %3: %4 Kbps would be made at about %2. %5")
        .arg(english.toString(aacRate))
        .arg(made)
        .arg(sound)
        .arg(kbps)
        .arg(then);
}

int aviSoundChannels(const QString& movie)
{
    const QList<media::SoundTrack> tracks = media::soundTracks(movie);
    return tracks.isEmpty() ? -1 : tracks.first().channels;
}

} // namespace tools
