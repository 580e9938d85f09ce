#pragma once
// What a tool's new files must be before a job is reported done: the streams the tool makes, each
// lasting as long as the source's own (within 0.5 s or 2 %, whichever is larger), read through the
// media layer before the outputs are moved onto their destinations. And the MP3 sound rates that
// LAME and AVI carry.
#include "jobs/Job.h"
#include "platform/Media.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace tools {

// The streams a tool writes: a movie (its picture and, where the source has it, its sound), or
// sound alone (a WAV).
enum class Makes { Movie, Sound };

// How far a stream may be from the source's own, in seconds.
double allowedGap(double sourceSeconds);

// "" when `output` holds what the tool makes from `source`, else the sentence that says what is
// wrong: "The new file's sound lasts 3.0 s, its picture 5.5 s. The selected movie's ...".
QString outputProblem(const media::Facts& source, const media::Facts& output, Makes makes);
// The same for the parts of a split: their lengths added up against the source's.
QString partsProblem(const media::Facts& source, const QList<media::Facts>& parts, const QStringList& names);

// The job's check: opens `output` when the program has ended well. `source` is measured once, by
// the caller, when the job starts.
jobs::OutputCheck outputCheck(const media::Facts& source, const QString& output, Makes makes);
// The check of a split's parts: part(1), part(2), ... as long as they exist.
jobs::OutputCheck partsCheck(const media::Facts& source, const std::function<QString(int)>& part);

// The check before a tool that makes sound alone runs: a movie the media layer cannot read, or one
// without sound, is refused with its message ("The selected movie has no sound track."); true
// when the movie has sound.
bool soundReadable(const media::Facts& movie, QWidget* parent);

// The sample rate MP3 sound is made at from a source at `sourceRate` Hz: 32, 44.1 and 48 kHz stay,
// other rates go to 44.1 kHz (below it) or 48 kHz (above); 0 when the rate is to stay (or unknown).
int mp3Rate(int sourceRate);
// mencoder's words that resample to that rate ("-srate", N, "-af", "lavcresample=N"); none when
// the rate stays.
QStringList mp3Resampling(int sourceRate);
// mencoder's words for MP3 sound: LAME with its mode text and bit rate ("abr:br=" + "128"), resampled
// as above, and "-mc 0": mencoder's A-V correction otherwise drops pictures to meet LAME's delay
// (0.2 s short on a 6 s movie) while the frame-rate change still duplicates and drops as it must.
QStringList mencoderMp3(const QString& mode, const QString& bitrate, int sourceRate);
// ffmpeg's words for the same sound: "-c:a libmp3lame -b:a 128k", "-abr 1" for an average bit
// rate, "-ar N" where the rate changes.
QStringList ffmpegMp3(const QString& mode, const QString& bitrate, int sourceRate);
// True for an MP4 or QuickTime movie (known by its first bytes), whose MP3 sound ffmpeg makes:
// mencoder reads neither its edit list nor so the AAC priming it hides, and puts the sound late
// by that much (1024 samples: 0.13 s at 8 kHz) and longer than the picture.
bool mp3ByFfmpeg(const QString& movie);

} // namespace tools
