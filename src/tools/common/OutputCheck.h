#pragma once
// What a tool's new files must be before a job is reported done, read through the media layer
// before the outputs are moved onto their destinations: a new file, the streams the tool makes,
// each lasting as long as the source's own (within 0.5 s or 2 %, whichever is larger); a split's
// parts, laid end to end, what the movie shows.
#include "jobs/Job.h"
#include "media/Media.h"
#include "media/Shown.h"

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

// What a split's own program loses at a cut, which the check of its parts allows: our cutter's clips
// keep every packet their pictures are decoded from, the next clip's key frame and its leading pictures
// too (hidden at the clip's end); mkvmerge starts a part at a key frame, and avisplit at a packed I
// picture's chunk, and neither part then shows that key frame's leading pictures, which lean on
// pictures of both sides.
enum class CutLoss { None, LeadingPictures };

// "" when `output` holds what the tool makes from `source`, else the sentence that says what is
// wrong: "The new file's sound lasts 3.0 s, its picture 5.5 s. The selected movie's ...".
QString outputProblem(const media::Facts& source, const media::Facts& output, Makes makes);
// The same for the parts of a split, laid one after the other on the movie's time line (what
// each file shows: media::shown), each at one offset for all its tracks. Each of the movie's picture
// and sound tracks (cover pictures aside) is judged against the same track of each part (the same
// place among the part's tracks of its kind; a clip without a track where it has no packet holds the
// others, known by the movie's packets they hold). A part may lack a track only where the movie's has
// not begun or has ended ("The part \"Movie-002.mkv\" holds no second sound track, which the movie
// plays from 0:20.0 to 0:25.0."). Its tracks are turned, shaped and marked as the movie's. Laid end to
// end, the parts show each of the movie's pictures at its time and play each of its sound packets
// once, at its time: "The part \"Movie-002.mkv\" misses the movie's pictures from 3:10.0 to 4:00.0."
// (or repeats them, plays its sound off its pictures, plays a stretch elsewhere, or another track in
// its place), "Nothing plays from ... between the parts ..." where no part reaches, and "In all, the
// parts' ..." where they stop before the movie does or go on past it. Their subtitles and data are
// the movie's. What may differ is named at the top of tools/common/parts/Match.h.
// No parts: "The split made no part.". `loss` is what the split's program loses at a cut. `stop`,
// when given, is looked at as the check goes (every thousand packets or so): once it is true, the
// check answers at once, an answer nobody uses.
QString partsProblem(const media::Shown& source, const QList<media::Shown>& parts, const QStringList& names, CutLoss loss,
                     const std::atomic_bool* stop = nullptr);

// The job's check: measures the movie `source` and opens `output` when the program has ended well,
// on the job's worker (a long file whose sound stops early is read whole). Every reading looks at
// the check's stop flag: a stopped check answers at once ("cannot be read"), an answer nobody uses.
// `tracks`: the movie's tracks the tool reads, when it names them (media::Tracks).
jobs::OutputCheck outputCheck(const QString& source, const QString& output, Makes makes, media::Tracks tracks = {});
// The check of a split's parts: those of part(1), part(2), ... that exist (jobs::existingParts), read
// with the movie side by side (every packet of each; a stopped check answers at once, an answer
// nobody uses), the split's program losing `loss` at a cut.
jobs::OutputCheck partsCheck(const QString& source, const std::function<QString(int)>& part, CutLoss loss);

// The check before a tool that makes sound alone runs: a movie the media layer cannot read, or one
// without sound, is refused with its message ("The selected movie has no sound track."); true
// when the movie has sound.
bool soundReadable(const media::Facts& movie, QWidget* parent);
// The check before a tool that makes a movie runs: a movie without pictures (an MP3 file, a WAV) is
// refused with "The selected movie has no picture track."; true otherwise. A movie the media layer
// cannot read is left to the tool's program, whose failure tells it.
bool hasPictures(const media::Facts& movie, QWidget* parent);

} // namespace tools
