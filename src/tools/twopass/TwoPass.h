#pragma once
// The two-pass Xvid export without its window: the form's values, the checks of an export, the
// filter chains and the two command lines. Both passes run ffmpeg (libxvid's two passes, LAME or
// its aac encoder for the sound), which reads the movie as FFmpeg does (tools/encode/AviSource.h);
// the preview runs mplayer through the same filters in its own words.
// Every field text goes into one argument of its own; nothing here passes through a shell.
#include "media/ExportShape.h"
#include "tools/encode/AviSource.h"

#include <QString>
#include <QStringList>

namespace twopass {

using Audio = tools::AviSound;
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
    tools::Mp3Mode mp3Mode = tools::Mp3Mode::None;   // LAME's mode chosen last
    QString samplerate;             // "8000" ... "192000"
};

// The frame rates of PopupMenu1's rows 1..8 and the sample rates of PopupMenu2's rows 1..13, as the
// command lines take them (PopupMenu3's modes: tools::mp3Mode).
const QStringList& frameRates();
const QStringList& sampleRates();

// The first refusal of the form's own checks, in their order; "" when the form may be exported.
// (The destination, export folder and movie are checked by the window.)
QString refusal(const Form& f);

// A slider position (tenths) as its field shows it: 10 -> "1.0", -5 -> "-.5", 0 -> ".0".
QString sliderText(int position);

// The filter chain of the preview (mplayer's filters), which shows what the passes make:
// - with size adjustments, "TURN,crop=W:H,scale=W:H,eq2=G:C:B:S,dsize=W:H": first our own turn
//   filters (media::Turn::mplayerFilters; none when the movie is upright), so that the crop cuts in
//   the grid of the crop fields, which open with the catalogue's width and height (the stored
//   pixels, turned as shown): the opening values keep the whole picture. The programs centre the
//   crop; a side typed larger than the picture's is the whole side, on both paths. Then the form's
//   scale, its eq2, and last the size the output is shown at: whatever the scale's own shape, the
//   output shows the cropped part at the shape it has as players show the movie
//   (media::adjustedPixelAspect), its pixels taking the shape that undoes the scale's stretch.
// - without them, the picture as players show it at square pixels (media::mplayerSquareFilters),
//   the eq2, and its display size.
// Pieces that have nothing to do are left out; "" when nothing is. The field texts go in as typed
// (but a crop side beyond the picture's).
QString filterChain(const Form& f, const media::ExportPicture& picture = {});
// The same for ffmpeg's filters, the passes' (run with -noautorotate; eq in place of eq2, and the
// output's pixel shape stored by setsar in place of dsize: ffmpeg's turn filters turn the pixels'
// shape with the picture).
QString ffmpegFilterChain(const Form& f, const media::ExportPicture& picture = {});

struct Lines {
    QStringList pass1, pass2;       // program path first
    QString statsFile;              // what pass 1 leaves in the working folder
};
// program: ffmpeg's path. output: what pass 2 writes. seconds: the movie's duration (a data size
// needs it for the video bit rate). sourceRate: the movie's sound sample rate in Hz (0: unknown; -1:
// no sound, tools::aviSoundRate); MP3 sound at a rate that LAME and AVI do not carry is resampled.
// Both passes carry the form's filters (ffmpegFilterChain) and the pictures' wait for the sound's
// priming (tools::aviLead): Xvid's second pass shares the bits out by what the first measured.
Lines buildLines(const Form& f, const QString& program, const QString& movie, const QString& output, double seconds,
                 int sourceRate = 0);

// libxvid's second pass gives each P picture its first-pass size scaled to the asked rate, but never
// less than the first pass's smallest P picture (or a few bytes a macroblock), at the quantizer that
// size foretells; and a P picture's quantizer moves at most 2 from the last one's. A picture that
// shows what the one before showed (every other slot at 50 fps from a 25 fps movie, or a still
// scene) measures next to nothing at the first pass's quantizer 2, is held to that floor at a
// quantizer near 2, and drags the new pictures after it down to quantizers far finer than the rate
// allows (720p at 50 fps from 25: 9 to 11 where 25 fps takes 24 to 27, the rate 2.7 times the asked).
// So between the passes such pictures (P pictures under a tenth of the P pictures' mean size, at most
// 4 in a row: a longer still scene stays as measured) are recorded in the stats `text` as measured at
// the coarsest quantizer, 31: the second pass codes them 2 above the picture before (next to nothing
// to code), and the next new picture at the quantizer its own size asks for. Returns the text as the second pass is to read it, `stills` (when given)
// the pictures so recorded; other lines as they were.
QByteArray stillPicturesCoarse(const QByteArray& text, int* stills = nullptr);
// stillPicturesCoarse on the stats file at `path`, rewritten in place; false where it cannot be
// read or written (the second pass then reads it as the first pass left it).
bool settleStats(const QString& path);

// The preview player's arguments after its path: the movie shown upright, through the passes'
// filters (filterChain), read as tools/encode/Readers.h says.
QStringList previewArguments(const Form& f, const QString& movie);

} // namespace twopass
