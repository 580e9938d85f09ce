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

// The filter chain of pass 2 and of the preview: "crop=W:H,scale=W:H,eq2=G:C:B:S" or a part of it;
// "" when neither adjustment is on and the picture is shown as stored. First comes the picture as
// players show it, at square pixels (media::mencoderSquareFilters: a scale where its pixels are not
// square, then its turn, since mencoder and mplayer read no picture matrix): the crop and scale sizes
// are those of that picture (the Default button's sizes), and the output is shown at the size the
// form scales it to.
QString filterChain(const Form& f, const media::ExportPicture& picture = {});
// The same for ffmpeg's filters (run with -noautorotate; eq in place of eq2, and square pixels
// again after the form's scale, which ffmpeg would otherwise stretch to keep the shape).
QString ffmpegFilterChain(const Form& f, const media::ExportPicture& picture = {});

// True for a source that mencoder must read through libavformat (AVI: its own reader loses the
// pictures of MPEG-4 AVIs).
bool needsLavf(const QString& movie);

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
QStringList previewArguments(const Form& f, const QString& movie);

} // namespace twopass
