#pragma once
// What a failed job's message gives as its reason.
//
// The programs print much that says nothing of a failure: their names and versions, what they read
// and how they will write it, the streams' metadata, their steps. Such lines never stand as a reason;
// where a program printed nothing else, its exit status tells alone.
//
// A program may also run out of room without a word (mencoder and mplayer ignore a failed write and
// end well, leaving a short file): where an output's drive is full when the job ends, the message
// says so in the system's words.
#include <QList>
#include <QString>

#include <sys/types.h>

namespace jobs {

// Whether a line a program printed (escape sequences removed, its leading blanks kept: the programs
// indent their descriptions) is one of the usual lines of ffmpeg, mencoder, mplayer or mkvmerge,
// printed on the way to a failure as to a success: a banner, a description of a file or stream and
// its metadata ("    handler_name    : SoundHandler"), "Last message repeated 1 times", the
// decoders and filters chosen, mencoder's "ODML: ..." notes. An error or warning is never one.
bool isUsualLine(const QString& line);

// Free room below this on an output's file system when a job ends: the drive is full.
constexpr qint64 kFullDriveMargin = 1024 * 1024;
// Whether the file system holding `path` (the file, or its folder when the file is gone) has less
// than kFullDriveMargin left for this user (the super-user may also fill the blocks kept for it).
// False when the file system cannot be asked.
bool driveFull(const QString& path);

// "\"NAME\" could not be written whole: No space left on device." (the system's own words).
QString notWrittenWhole(const QString& name);
// Whether `text` already gives the system's words for a full drive.
bool tellsFullDrive(const QString& text);

// A temporary output and the destination it was to become.
struct Renamed {
    QString temporary, destination;
};
// `text` with each temporary's path (and its bare file name) replaced by its destination's own.
QString withDestinations(const QString& text, const QList<Renamed>& outputs);

} // namespace jobs
