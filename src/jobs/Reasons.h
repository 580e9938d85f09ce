#pragma once
// What a failed job's message gives as its reason.
//
// The programs print much that says nothing of a failure: their names and versions, what they read
// and how they will write it, the streams' metadata, their steps. Such lines never stand as a reason;
// where a program printed nothing else, its exit status tells alone.
//
// A program may also run out of room without a word (ffmpeg may end well after a failed write,
// leaving a short file): where an output's drive is full when the job ends, the message
// says so in the system's words.
#include <QList>
#include <QString>

#include <sys/types.h>

namespace jobs {

// Whether a line a program printed (escape sequences removed, its leading blanks kept: the programs
// indent their descriptions) is one of the usual lines of ffmpeg, mplayer or mkvmerge, printed on
// the way to a failure as to a success: a status line (ffmpeg's "frame= ... speed=" and -progress
// lines, mplayer's "A: ...", mkvmerge's "Progress: ..."), ffmpeg's
// totals and its encoders' summaries ("video:402kB audio:108kB ...", "[aac @ 0x...] Qavg: ..."), a
// banner, a description of a file or stream and its metadata ("    handler_name    : SoundHandler"),
// "Last message repeated 1 times", the decoders and filters chosen, the steps and notes the
// programs print on every run (mplayer's AAC decoder's "Multiple frames in a packet."). The one rule of every progress window, whatever its program: an error, or a warning
// that good runs do not print, is never one.
bool isUsualLine(const QString& line);

// Free room below this on an output's file system when a job ends: the drive is full.
constexpr qint64 kFullDriveMargin = 1024 * 1024;
// Whether the file system holding `path` (the file, or its folder when the file is gone) has less
// than kFullDriveMargin left for this user (the super-user may also fill the blocks kept for it).
// False when the file system cannot be asked.
bool driveFull(const QString& path);

// The mount point of the file system that holds `path` (the file, or the nearest folder above it
// that exists): the drive as the system names it, QStorageInfo's root path ("" when it cannot tell).
QString mountPointOf(const QString& path);

// An output that came out short on a full drive.
struct FullDrive {
    QString name;              // the file the user chose
    QString mountPoint;        // the drive that ran out of room ("" when unknown)
    QString temporaryFolder;   // where the program's own file stood in the temporary folder: that folder
};
// Which drive is full: "The drive mounted at \"MOUNT\" is full.", or, for a program's own file in
// the temporary folder, "The drive of the temporary folder \"TMP\", mounted at \"MOUNT\", is full."
// ("The drive of the temporary folder \"TMP\" is full." where the folder is the mount point); "" when
// the drive is unknown.
QString fullDriveSentence(const FullDrive& full);
// "\"NAME\" could not be written whole: No space left on device." (the system's own words), then
// which drive is full: "The drive mounted at \"MOUNT\" is full.", or, for a program's own file in
// the temporary folder, "The drive of the temporary folder \"TMP\", mounted at \"MOUNT\", is full."
// ("The drive of the temporary folder \"TMP\" is full." where the folder is the mount point).
QString notWrittenWhole(const FullDrive& full);
// Whether `text` already gives the system's words for a full drive.
bool tellsFullDrive(const QString& text);

// A temporary output and the destination it was to become.
struct Renamed {
    QString temporary, destination;
};
// `text` with each temporary's path (and its bare file name) replaced by its destination's own.
QString withDestinations(const QString& text, const QList<Renamed>& outputs);

} // namespace jobs
