#pragma once
// The two-pass Xvid export without its window: the form's values, the checks of an export, the
// filter chain and the two command lines. MP3 exports run mencoder (xvid + LAME), AAC exports run
// ffmpeg (libxvid + its aac encoder), because Debian's mencoder has no working AAC encoder.
// Every field text goes into one argument of its own; nothing here passes through a shell.
#include "media/ExportShape.h"

#include <QString>
#include <QStringList>

namespace twopass {

enum class Audio { None, Mp3, Aac };
enum class Rate { None, Bitrate, DataSize };

// What the export reads from the window, as the controls hold it.
struct Form {
    Audio audio = Audio::None;
    Rate rate = Rate::None;
    bool size = false;              // "Size adjustments"
    bool visual = false;            // "Visual adjustments"
    QString bitrate;                // BitField1, kbit/s
    QString dataSize;               // DataField1, MB
    QString crop[2], resize[2];     // CropField1/2, ResizeField1/2
    QString adjust[4];              // AdjustField1..4: gamma, contrast, brightness, saturation
    QString audioBitrate;           // BitField2, kbit/s
    int fpsIndex = 0;               // PopupMenu1's chosen row (0: the prompt)
    int modeIndex = 0;              // PopupMenu3's
    int sampleIndex = 0;            // PopupMenu2's
    QString fps;                    // the frame rate chosen last ("24000/1001", "25", ...)
    QString audiomode;              // " abr:br=" or " cbr:br="
    QString samplerate;             // "8000" ... "192000"
};

// The frame rates of PopupMenu1's rows 1..8, the modes of PopupMenu3's rows 1..2 and the sample
// rates of PopupMenu2's rows 1..13, as the command lines take them.
const QStringList& frameRates();
const QStringList& audioModes();
const QStringList& sampleRates();

// The first refusal of the form's own checks, in their order; "" when the form may be exported.
// (The destination, export folder and movie are checked by the window.)
QString refusal(const Form& f);

// A slider position (tenths) as its field shows it: 10 -> "1.0", -5 -> "-.5", 0 -> ".0".
QString sliderText(int position);

// The filter chain of pass 2 and of the preview (mencoder's and mplayer's filters):
// - with size adjustments, "TURN,crop=W:H,scale=W:H,eq2=G:C:B:S,dsize=W:H": first our own turn
//   filters (media::Turn::mplayerFilters; none when the movie is upright), so that the crop cuts in
//   the grid of the crop fields, which open with the catalogue's width and height (the stored
//   pixels, turned as shown): the opening values keep the whole picture. The programs centre the
//   crop; a side typed larger than the picture's is the whole side, on both paths. Then the form's
//   scale, its eq2, and last the size the output is shown at: whatever the scale's own shape, the
//   output shows the cropped part at the shape it has as players show the movie
//   (media::adjustedPixelAspect), its pixels taking the shape that undoes the scale's stretch.
// - without them, the picture as players show it at square pixels (media::mencoderSquareFilters),
//   the eq2, and its display size.
// Pieces that have nothing to do are left out; "" when nothing is. The field texts go in as typed
// (but a crop side beyond the picture's).
QString filterChain(const Form& f, const media::ExportPicture& picture = {});
// The same for ffmpeg's filters (run with -noautorotate; eq in place of eq2, and the output's
// pixel shape stored by setsar in place of dsize: ffmpeg's turn filters turn the pixels' shape with
// the picture).
QString ffmpegFilterChain(const Form& f, const media::ExportPicture& picture = {});

struct Lines {
    QStringList pass1, pass2;       // program path first
    QString statsFile;              // what pass 1 leaves in the working folder
};
// True when the export runs ffmpeg: AAC sound, or MP3 from an MP4 or QuickTime movie (whose edit
// list mencoder does not read); else mencoder.
bool runsFfmpeg(const Form& f, const QString& movie);

// program: the encoder's path (mencoder or ffmpeg, as runsFfmpeg says). output: what pass 2 writes.
// seconds: the movie's duration (AAC with a data size needs it for the video bit rate).
// sourceRate: the movie's sound sample rate in Hz (0: unknown); MP3 sound at a rate that LAME and
// AVI do not carry is resampled. With ffmpeg, MP3 is made as AAC is, by libmp3lame.
Lines buildLines(const Form& f, const QString& program, const QString& movie, const QString& output, double seconds,
                 int sourceRate = 0);

// The preview player's arguments after its path: the movie shown upright, through pass 2's filters.
// Both passes and the preview read the movie as FFmpeg does (tools/encode/Readers.h).
QStringList previewArguments(const Form& f, const QString& movie);

} // namespace twopass
