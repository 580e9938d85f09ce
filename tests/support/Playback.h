#pragma once
// Movies whose picture flashes white and whose sound beeps at the same moments, and what a player
// plays of a file as FFmpeg decodes it (edit lists applied, both streams on one time line): where it
// flashes and beeps, how many pictures it shows, where its sound starts and ends, and how much of the
// sound's power lies at the movie's tone. An export is judged so, never by the program's own reading.
#include <QList>
#include <QString>
#include <QStringList>

namespace testsupport {

// The tone of a beep movie's first sound track (Hz), and of its second (a 5.1 track).
constexpr double kBeepTone = 440, kSecondTone = 880;
// The moments a beep movie flashes and beeps, from its first picture: unevenly apart, on the grid of
// 25 pictures a second; each flash lasts three pictures, each beep 0.12 s.
const QList<double>& beepMoments();

// Makes a beep movie of `seconds` at 25 pictures a second and of `size`: its picture black but for the
// flashes, its sound (48 kHz mono) silent but for the beeps at kBeepTone, with a second sound track at
// kSecondTone in 5.1 when `tracks` is 2. `soundEarly`: the sound starts that long before the
// pictures (after them when negative), and its beeps are where the flashes are. `lead`: the movie
// runs that much longer before its moments (a movie cut from it there shows the usual ones).
// `codecArgs` are ffmpeg's words after the maps (codecs, container), the output path last. `rate`:
// its pictures a second ("30000/1001"); at 25 the pictures start at the whole picture nearest
// `soundEarly`, at another rate at `soundEarly` itself (not for AVI, nor MPEG-1/2 pictures). Each picture carries its number from the first (0, counting
// those before `lead`) in ten black and white blocks across the bottom fifth, lowest bit left.
bool makeBeepMovie(const QString& path, const QStringList& codecArgs, double soundEarly = 0, int tracks = 1, double lead = 0,
                   const QString& size = QStringLiteral("160x120"), double seconds = 4, const QString& rate = QStringLiteral("25"));

struct Played {
    bool read = false;
    int pictures = 0;                    // pictures shown (0 for sound alone)
    double pictureStart = 0, pictureEnd = 0;
    double soundStart = 0, soundEnd = 0; // where the sound's first and last samples lie
    int sampleRate = 0;                  // the sound track's own rate (Hz)
    QList<double> flashes, beeps;        // where each flash and each beep starts
    QList<int> numbers;                  // the number each picture shown carries (makeBeepMovie)
    double toneShare = 0;                // of the sound's power, the share at `tone` (0..1), over 25 ms blocks
    // How far each beep lies after its flash, in seconds (as many as both have).
    QList<double> beepsAfterFlashes() const;
};
// What a player plays of `path`: its first picture track and its sound track `soundTrack` (from 0),
// the tone looked for at `tone` Hz. read is false where ffmpeg cannot decode it.
Played playedBack(const QString& path, int soundTrack = 0, double tone = kBeepTone);

// The bytes of the packets of `path`'s first picture stream (its bit rate over its length); -1 where
// ffprobe cannot read it.
qint64 pictureBytes(const QString& path);

} // namespace testsupport
