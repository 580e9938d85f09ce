#pragma once
// What keeps a job's programs and files from outliving the program.
//
// The programs themselves die with us (Job asks the kernel for that). Our files: SIGTERM, SIGHUP and
// SIGINT (a plain kill, a logout, Ctrl+C in the terminal that started us) quit the program the way
// Quit does, and quitting cancels every job and removes its temporaries and folders. After a kill -9 or a crash nothing runs to clean up, so each
// job folder names its owner process and lists the temporaries its jobs made beside their
// destinations; a later start removes the folders of owners that are gone, with those temporaries.
// The staging folders' own notes and their recovery live in Staging.h; this file calls into it,
// never the other way.
#include <QString>

#include <csignal>

namespace jobs {

// The signals that quit the program as Quit does (quitOnSignals), and that a job's child gets back
// to their default actions before it runs its program (Job.cpp). One that the program was started
// with ignored (nohup, a command put in the background by a script) stays ignored, ours and the
// children's.
inline constexpr int kQuitSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Makes the signals of kQuitSignals call QCoreApplication::quit() from the event loop; called once
// at start, right after the application object exists. A signal that comes while a start-up
// message is shown ends that message and every later one at once (their event loops are told to
// end), and quitRequested() tells the start-up not to go on into the program's event loop.
void quitOnSignals();
// How many of those signals reached the program so far.
int signalsReceived();
// Whether one of those signals has reached the program (set by the signal handler itself, before
// any event loop has seen it).
bool quitRequested();

// The start-up clean-up, run once the program holds its catalogue (App): removes the job folders in
// `tempDir` (default: the temporary folder) whose owner process is gone, and the temporaries they
// list; then the staging folders that the notes in `notesDir` (default: stagingNotesFolder(),
// Staging.h) name, of owners that are gone, with their notes. A staging folder's last step that a
// crash stopped is finished first (StagingRecovery, Staging.h), with a lock on the notes folder
// held throughout, so that two clean-ups never interleave. Folders of running programs, ours or
// another's, stay, and so does a job folder whose staging folder waits for a later start. Returns
// how many job folders went.
int removeLeftovers(const QString& tempDir = QString(), const QString& notesDir = QString());

// The notes a job folder holds: its owner (this process), and a temporary made beside a destination
// (a file from temporaryBeside() or a staging folder, Staging.h).
void recordOwner(const QString& jobDir);
void recordTemporary(const QString& jobDir, const QString& temporary);

} // namespace jobs
