#pragma once
// The automatic frame grab: one frame of a movie at a given second, as a JPEG file, by ffmpeg.
#include <QString>
#include <QStringList>

namespace framegrab {

// The second to seek to: the Preferences' text, or "120" when it is "0" or empty.
QString seekText(const QString& preference);

// A seek text ffmpeg may be given: a plain decimal number of seconds ("30", "12.5").
bool isSeconds(const QString& seek);

// The ffmpeg arguments: seek before the input, one frame, high quality, the probed size when both
// sides are plain numbers; never overwrite a file. ffmpeg's own turning of the picture is off: the
// picture is turned by `turnFilters`, the filters of the movie's turn (media::Turn::filters(), empty
// for an upright picture), so that the grab turns it as the probe and the frame reader take it to
// be turned. (ffmpeg would agree on right angles and mirrors, but turns a picture by any other
// angle within the stored size, which the probe's size would then squeeze.) The size is the
// picture's as shown, applied after the turn.
QStringList arguments(const QString& movie, const QString& seek, const QString& width, const QString& height,
                      const QString& picture, const QString& turnFilters = QString());

// Grabs the frame into picture (a file that must not exist yet), upright at the size given (the
// probe's size, as shown); true when a picture file with content exists afterwards. A seek past the
// end, a movie ffmpeg cannot read, a missing ffmpeg or a run over the time limit all give false, and
// leave no file of ours behind.
bool grab(const QString& ffmpeg, const QString& movie, const QString& seek, const QString& width,
          const QString& height, const QString& picture, int timeoutMs = 30000);

} // namespace framegrab
