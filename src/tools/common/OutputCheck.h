#pragma once
// What a tool's new files must be before a job is reported done: the streams the tool makes, each
// lasting as long as the source's own (within 0.5 s or 2 %, whichever is larger), read through the
// media layer before the outputs are moved onto their destinations.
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
// The same for the parts of a split, placed one after the other on the movie's time line: each part
// holds the picture and the sound wherever the movie has them ("A part holds no sound." for one
// that has none where the movie has some; a part may lack sound only where the movie's has not
// begun or has ended, within one frame of the sound and the containers' rounding), and how long
// each stream plays in the parts, added up, is how long it plays in the movie (StreamFacts::span,
// from its first packet to the end of its last; within allowedGap).
QString partsProblem(const media::Facts& source, const QList<media::Facts>& parts, const QStringList& names);

// The job's check: measures the movie `source` and opens `output` when the program has ended well,
// on the job's worker (a long file whose sound stops early is read whole). Every reading looks at
// the check's stop flag: a stopped check answers at once ("cannot be read"), an answer nobody uses.
jobs::OutputCheck outputCheck(const QString& source, const QString& output, Makes makes);
// The check of a split's parts: those of part(1), part(2), ... that exist (jobs::existingParts).
jobs::OutputCheck partsCheck(const QString& source, const std::function<QString(int)>& part);

// The check before a tool that makes sound alone runs: a movie the media layer cannot read, or one
// without sound, is refused with its message ("The selected movie has no sound track."); true
// when the movie has sound.
bool soundReadable(const media::Facts& movie, QWidget* parent);

} // namespace tools
