#pragma once
// What keeps a job's programs and files from outliving the program.
//
// The programs themselves die with us (Job asks the kernel for that). Our files: SIGTERM, SIGHUP and
// SIGINT (a plain kill, a logout, Ctrl+C in the terminal that started us) quit the program the way
// Quit does, and quitting cancels every job and removes its temporaries and folders. After a kill -9 or a crash nothing runs to clean up, so each
// job folder names its owner process and lists the temporaries its jobs made beside their
// destinations; a later start removes the folders of owners that are gone, with those temporaries.
#include <QString>

#include <csignal>

namespace jobs {

// The signals that quit the program as Quit does (quitOnSignals), and that a job's child gets back
// to their default actions before it runs its program (Job.cpp). One that the program was started
// with ignored (nohup, a command put in the background by a script) stays ignored, ours and the
// children's.
inline constexpr int kQuitSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Called once at start, after the application object exists: removeLeftovers() and quitOnSignals().
void installProcessGuards();

// Makes the signals of kQuitSignals call QCoreApplication::quit() from the event loop.
void quitOnSignals();
// How many of those signals reached the program so far.
int signalsReceived();

// Removes the job folders in `tempDir` (default: the temporary folder) whose owner process is gone,
// and the temporaries they list; then the staging folders that the notes in `notesDir` (default:
// stagingNotesFolder()) name, of owners that are gone, with their notes. A staging folder's last
// step that a crash stopped is finished first (clearStagingFolder, Staging.h). Folders of running
// programs, ours or another's, stay. Returns how many job folders went.
int removeLeftovers(const QString& tempDir = QString(), const QString& notesDir = QString());

// The notes a job folder holds: its owner (this process), and a temporary made beside a destination
// (a file from temporaryBeside() or a staging folder, Staging.h).
void recordOwner(const QString& jobDir);
void recordTemporary(const QString& jobDir, const QString& temporary);

// The notes of staging folders: one a folder, naming it and its owner (this process), on disk, in
// a folder of the user's that lasts where the temporary folder may not (the system empties that at
// boot, after a power cut): "vistrelle-splits" in the user's cache folder, mode 0700.
QString stagingNotesFolder();
// Writes the note of a new staging folder; its path, "" when none could be written.
QString noteStagingFolder(const QString& staging);
// Removes a note; harmless for "".
void dropStagingNote(const QString& note);

} // namespace jobs
