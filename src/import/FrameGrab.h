#pragma once
// The automatic frame grab: one frame of a movie at a given second, as a JPEG file, by ffmpeg.
#include "media/Turn.h"

#include <QSize>
#include <QString>
#include <QStringList>

namespace framegrab {

// The second to seek to: the Preferences' text, or "120" when it is "0" or empty.
QString seekText(const QString& preference);

// A seek text ffmpeg may be given: a plain decimal number of seconds ("30", "12.5").
bool isSeconds(const QString& seek);

// The ffmpeg arguments: seek before the input, one frame, high quality, the size given when both
// sides are plain numbers; never overwrite a file. ffmpeg's own turning of the picture is off: the
// picture is made as players show it by `filters` (media::PictureLook::filters(): widened by its
// pixels' shape, then turned; empty for a picture shown as stored), so that the grab turns it as the
// probe and the frame reader take it to be turned. (ffmpeg would agree on right angles and mirrors,
// but turns a picture by any other angle within the stored size.) The size applies after the filters.
QStringList arguments(const QString& movie, const QString& seek, const QString& width, const QString& height,
                      const QString& picture, const QString& filters = QString());

// The size a grab of a movie of this look comes out at: the stored picture (the stream's size, else
// the probe's `width` x `height` turned back) widened by its pixels' shape and turned, as players
// show it; empty when no size is known. `filters`, when given, receives the ffmpeg filters that make
// it, the last of them marking the pixels square.
QSize shownSize(const media::PictureLook& look, const QString& width, const QString& height, QString* filters = nullptr);

// Grabs the frame into picture (a file that must not exist yet) as players show it: upright, at the
// shape of the movie's pixels, the stored height kept (`width` and `height` are the probe's: the
// stored picture's pixels, turned as shown; they stand in when the stream tells no size). True when
// a picture file with content exists afterwards. A seek past the end, a movie ffmpeg cannot read, a
// missing ffmpeg or a run over the time limit all give false, and leave no file of ours behind.
bool grab(const QString& ffmpeg, const QString& movie, const QString& seek, const QString& width,
          const QString& height, const QString& picture, int timeoutMs = 30000);

} // namespace framegrab
