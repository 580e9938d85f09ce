#pragma once
// How xAVI and xXvid read the user's movie and give its sound to an AVI: ffmpeg reads every
// container with FFmpeg's own timing (edit lists applied, a program stream found wherever its first
// pack lies, a DVD's LPCM sound decoded as such), and the AVI gets the movie's first picture track and
// its first sound track, named explicitly (left to itself ffmpeg takes the sound track with the most
// channels).
//
// An AVI has no times: a player shows each stream's chunks one after the other from the start (FFmpeg's
// AVI writer puts each stream's first packet into its first chunk, whatever its time). Both tracks are
// therefore laid on one time line from the movie's earliest start: the pictures through the fps
// filter from time 0 (the first picture repeated until the movie shows it, then in slot n the picture
// the movie shows nearest to n / rate, repeated or dropped to fill every slot at the chosen rate), and
// the sound silent until the movie's starts (aresample's first_pts), every one of its samples kept.
// Both are first moved later by less than a slot, so that the first picture lies on a slot and no
// picture's slot is left to the rounding of its time (aviAlignment).
// The sound's encoder puts samples of its own before it (its priming), which a player of an AVI plays
// first; so both tracks wait the whole slots that cover the priming: the first picture is shown that
// many times more, and the sound's priming is followed by silence up to the end of those slots.
// Every slot holding a picture also keeps the encoder's bit rate: left to itself ffmpeg writes an AVI
// at a rate above the movie's with empty chunks, over which the encoder shares the asked rate.
#include "media/Media.h"
#include "tools/encode/Mp3.h"

#include <QString>
#include <QStringList>

namespace tools {

// The movie's tracks that aviSource maps, for the output check.
inline constexpr media::Tracks aviTracks{0, 0};

// The AVI's sound codecs: MP3 (LAME) or AAC (FFmpeg's encoder); None while the form has no choice.
enum class AviSound { None, Mp3, Aac };

// How long both tracks wait for the sound encoder's priming (LAME 1,105 samples, FFmpeg's AAC 1,024),
// which a player of an AVI plays before the movie's first sample: `pictures` pictures at the AVI's rate,
// the fewest that last as long as the priming, and the `silence` (seconds) that follows the priming
// until they end.
struct AviLead {
    int pictures = 0;
    double silence = 0;
};
// The lead of sound in `codec` (MP3 made from a source at `sourceRate` Hz, tools/encode/Mp3.h, taken
// as 44.1 kHz where unknown (0); AAC at `aacRate` Hz) for slots at `frameRate`: none for a movie
// without sound (`sourceRate` -1, aviSoundRate).
AviLead aviLead(AviSound codec, const QString& aacRate, int sourceRate, const QString& frameRate);
// The movie's sound rate as aviLead and aviSoundWords take it: -1 without sound, 0 unknown.
int aviSoundRate(const media::Facts& facts);

// How much later (seconds, less than a slot) both tracks are laid than ffmpeg reads them, so that the
// movie's first picture (`clock`, media/Media.h) lands on a slot at `frameRate`: the fps filter gives
// each slot the picture nearest to it, and a movie whose pictures lie half a slot off the slots (a
// 23.976 fps Matroska file whose pictures start 0.021 s after its sound) would have each picture's
// slot decided by the container's rounding of its time, two pictures in one slot and the next
// empty. 0 where the first picture is unknown or already on a slot; a tick of the container's more
// where the times are put back on the movie's slots (aviPictureFilters).
double aviAlignment(const media::PictureClock& clock, const QString& frameRate);
// The AVI's picture filters: its slots at `frameRate` from time 0, the first picture shown
// `leadSlots` times more ("fps=25:start_time=0,tpad=start=1:start_mode=clone"), then `filters` (""
// for none). Where the movie's pictures keep to the slots of their own rate (`clock`) within the
// container's rounding, their times are first put back on those slots, counted from the first
// picture: at a rate near the movie's (29.97 fps made at 30) a picture that falls about half a slot
// off would otherwise share a slot with its neighbour by a millisecond's rounding. Times further off
// (a movie of changing rate) stay as they are. A stream that ends less than half a picture after its
// last picture (x264's 90 kHz clock in a transport stream, an MP4 without stored lengths) is given
// its end a picture of the movie's rate after it, so that its last picture is shown.
QString aviPictureFilters(const QString& filters, const QString& frameRate, int leadSlots, const media::PictureClock& clock = {});
// Where the AVI's picture track lies on ffmpeg's time line (media::pictureClock of the track aviTracks
// names): read once for an export, whose passes all take it.
media::PictureClock aviClock(const QString& movie);
// ffmpeg's words that read `movie` for an AVI at `frameRate` (run without turning the picture by its
// matrix: the filters do), the picture through `filters` after `leadSlots` (aviLead; the same in every
// pass): the movie's tracks moved by aviAlignment of `clock` (aviClock: "-itsoffset", where it is not
// 0), "-noautorotate", "-i", movie, the maps (the sound's unless `sound` is false), "-vf",
// aviPictureFilters.
QStringList aviSource(const QString& movie, const QString& filters, const QString& frameRate, int leadSlots, const media::PictureClock& clock,
                      bool sound = true);

// The AVI's picture codecs: FFmpeg's MPEG-4 or Xvid (libxvid).
enum class AviVideo { Mpeg4, Xvid };

// ffmpeg's words for the AVI's pictures in `codec` at `bitrate` kbit/s for slots at `frameRate`
// ("25", "30000/1001"; aviSource fills them), each slot's picture passed on as it is: FFmpeg's
// MPEG-4 tagged FMP4 (as MEncoder's lavc tagged it) with its rate tolerance at a quarter of the rate,
// or Xvid; then the key-frame interval as MEncoder placed key frames: every ten seconds of pictures
// for Xvid, every 250 pictures for MPEG-4. Left to itself ffmpeg puts one every 12 pictures, and at
// HD sizes those key frames take more than a modest rate: xXvid's two passes came out 18 to 45 %
// further over 800 kbit/s on 720p movies with them (README says where they land). (MEncoder's
// Xvid search settings, ffmpeg's -trellis, -mbd, -flags +mv4+aic and -me_quality, made libxvid's
// second pass land further from the rate its first pass foresaw: 17 to 21 % under at 720p.)
QStringList aviVideoWords(AviVideo codec, const QString& bitrate, const QString& frameRate);

// ffmpeg's words for the AVI's sound from the AVI's start, every sample of the movie's kept and
// `silence` seconds (aviLead) after the encoder's priming: MP3 through LAME in `mode` at `bitrate`
// kbit/s, at a rate LAME and AVI carry from a source at `sourceRate` Hz (tools/encode/Mp3.h); or AAC
// at `bitrate` kbit/s and `aacRate` Hz.
QStringList aviSoundWords(AviSound codec, Mp3Mode mode, const QString& bitrate, const QString& aacRate, int sourceRate,
                          double silence);

// The message that refuses a sound rate the encoders would not make, "" when they make it (measured
// with Debian's FFmpeg on loud stereo noise, which takes all the bits it is given):
// - LAME's constant bit rates are MPEG-1's: 80 to 320 kbit/s among those the forms take; another is
//   made at the nearest of them (70 at 64, 88 at 80, 300 at 320);
// - its average bit rate stops at 320 kbit/s (400 asked gives what 320 does);
// - FFmpeg's AAC encoder spends at most about 4.6 bits a sample on each channel up to 48 kHz (at
//   8 kHz, 37 kbit/s a channel whatever is asked).
// `kbps`: the asked rate; `aacRate`: AAC's sample rate in Hz; `channels`: the sound's (0: unknown,
// taken as one; -1: the movie has no sound, and nothing is refused).
QString aviSoundRefusal(AviSound codec, Mp3Mode mode, int kbps, int aacRate, int channels);
// The channels of `movie`'s first sound track (the one aviSource maps): 0 where unknown, -1 without
// sound.
int aviSoundChannels(const QString& movie);

} // namespace tools
