#pragma once
// One run of an external program for the tool box: it owns its process and knows no window.
//
// The program runs directly from an argument list (no shell), with standard input closed, in a
// process group of its own, its standard output and error both going to a file in the job's private
// folder. The window that watches the job calls readNew() on its timer to get the bytes written
// since the last call (one read a tick keeps the program's chatter from waking us per line).
//
// Outputs: the tool names a temporary file beside the destination (temporaryBeside) in its
// arguments and tells the job with expectOutput(temporary, destination); only a successful run
// moves it onto the destination, a failed or cancelled one removes it, so the destination is never
// touched before success. Programs that write numbered parts are told with expectParts().
//
// The program lives and dies with us: the kernel kills it when our process ends, however it ends,
// and the job's private folder says whose it is and which temporaries the job made, so that the next
// start can clear what a killed run left (see ProcessGuard.h).
//
// The job ends when its process exits: ended() comes exactly once, with the outcome that
// decideEnd() gives. Cancel ends the whole process group (SIGTERM, SIGKILL 2 s later) and cleans up
// the same way, silently. A program that ended well leaving an output on a full drive has failed
// (ffmpeg may end well after a write that failed). An output check (setOutputCheck) runs on a worker thread after a good exit,
// the job's own thread going on meanwhile: the job ends when the check has answered, or at once with
// Cancelled when cancelled during the check (whose answer is then dropped and whose reading is told
// to stop).
#include "jobs/Reasons.h"
#include "jobs/Staging.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>

#include <sys/types.h>

class QProcess;
class QTemporaryDir;
class QTimer;

namespace jobs {

enum class Outcome { Success, Failure, Cancelled };

// What is known when a job's process is gone; decideEnd() turns it into the outcome.
struct EndFacts {
    bool cancelled = false;
    bool started = true;          // the program could be started at all
    bool normalExit = true;       // it exited (not killed by a signal or crashed)
    int exitCode = 0;
    QList<int> successCodes{0};   // exit codes that count as success (mkvmerge: 0 and 1)
    bool outputPresent = true;    // every expected output exists ...
    bool writtenByJob = true;     // ... was made by this run, not left from before ...
    bool nonEmpty = true;         // ... and holds at least its minimum size
};
Outcome decideEnd(const EndFacts& f);

// A free name for a temporary output in the destination's own folder, keeping the destination's
// extension (letters and digits only); the file itself is not made. Its name holds only letters,
// digits, "." and "_", so programs that parse their file argument (mplayer's pcm:file=) take it.
QString temporaryBeside(const QString& destination);
// Whether a file name is one temporaryBeside() gives.
bool isTemporaryName(const QString& fileName);

// True when the two paths name the same existing file (same device and inode): links, "/../" and
// other spellings included.
bool sameFile(const QString& a, const QString& b);

// The numbered part names a splitting program makes from `first` (e.g. "out-001.mkv"): the names
// with 001, 002, ... in its place. Empty when `first` holds no "001".
QString partName(const QString& first, int number);

// The names a splitting program gives its parts, by number from 1.
using PartNames = std::function<QString(int)>;

// "Every number": the parts that exist have no last number but the one their names allow.
constexpr int kAllParts = std::numeric_limits<int>::max();
// The parts that exist: of nameOf(1), nameOf(2) ... nameOf(last), those that are there now, gaps
// and all, in the order of their numbers; a number whose name is empty has no part. The parts all
// stand in the folder of nameOf(1), spelt as it spells it. A link named like a part is a part of
// its own, dangling or not: it is replaced or removed as a link, never followed. A folder is no part
// (it is never replaced nor removed): it goes to *folders when given.
// The folder is listed once, and each entry whose name holds digits is tried as the part of each
// number its digits spell: the cost goes with the folder's entries, however high the numbers. A
// folder that may not be listed (mode 0300: written and entered, not read) has its parts looked up
// by name, one number after the other: 1 to `last`, or, with no last number, 1 to `expected` (the
// count a split estimates) and then on while the names are taken.
QStringList existingParts(const PartNames& nameOf, int last = kAllParts, QStringList* folders = nullptr, int expected = 0);
// For tests: `hook` is asked before a folder is listed, and a non-zero answer is the errno with
// which the listing fails (as root, whom no mode keeps from listing). None: every listing is tried.
void setListingHook(const std::function<int(const QString& folder)>& hook);

// The private folder of one job or of a chain of jobs (both passes of a two-pass export); removed
// when the last job holding it is gone. It holds a note of its owner process.
using PrivateDir = QSharedPointer<QTemporaryDir>;
PrivateDir makePrivateDir();

// Looks at the outputs of a run that ended well, before they are moved onto their destinations:
// "" when they are good, otherwise the message that says what is wrong (the job then fails). It runs
// on a worker thread: it reads files and its own copies of what it needs, never the job or a window,
// and it may outlive the job (a job cancelled or deleted during its check does not wait for it).
// `stop` becomes true when the job no longer wants the answer (a cancel, the job's deletion, the
// program quitting): the check then gives up its reading and returns at once, whatever it says.
using OutputCheck = std::function<QString(const std::atomic_bool* stop)>;

class Job : public QObject {
    Q_OBJECT
public:
    // args[0] is the program (a path, or a name looked up by programs::find).
    explicit Job(const QStringList& args, QObject* parent = nullptr);
    ~Job() override;

    // Set before start().
    void setWorkingDirectory(const QString& dir);   // default: the private folder
    void setPrivateDir(const PrivateDir& dir);      // share one folder across jobs (default: a new one)
    void setSuccessExitCodes(const QList<int>& codes);
    // temporary: the file the program writes; destination: where a successful run moves it
    // (empty: the file stays where it is and only has to be there, e.g. a stats file in the private
    // folder). minBytes: the least size that counts as output.
    void expectOutput(const QString& temporary, const QString& destination, qint64 minBytes = 1);
    // A file the program writes for its own use in the job's private folder, which stays there and
    // only has to be there (a two-pass encoder's stats file), made for `forFile`, the file the user
    // chose: a message about it names that file, and a full drive is told as the temporary
    // folder's. An empty `forFile` makes it an output like any other.
    void expectOwnFile(const QString& path, const QString& forFile, qint64 minBytes = 1);
    // Numbered parts starting with firstPart (its "001"): at least the first must be written; on
    // failure or cancel every part this run made is removed (parts that were there before stay).
    void expectParts(const QString& firstPart);
    // The same for parts named otherwise (a "%d" in the destination name): nameOf(1), nameOf(2), ...
    void expectParts(const PartNames& nameOf);
    // Run once the program has ended well, before any output is renamed.
    void setOutputCheck(const OutputCheck& check);
    // The parts (expectParts) are written in `staging`: once the check has passed they move into
    // the folder it stands in, replacing what has their names there, and then `others` go, all
    // or nothing (Staging::commit); a step that fails fails the job. The staging folder goes
    // at the end, whatever the end.
    void stageParts(const StagingPtr& staging, const EarlierFiles& others);

    void start();
    // Ends the process group; ended(Cancelled) follows once the process is gone (or at once when it
    // never started). The job then deletes itself if it has no parent.
    void cancel();

    // The bytes the program wrote since the last call (standard output and error together).
    QByteArray readNew();

    bool running() const;
    bool hasEnded() const { return ended_; }
    QString privateDirPath() const;
    PrivateDir privateDir() const { return dir_; }
    QString programName() const;                 // the program's file name, e.g. "ffmpeg"
    int exitCode() const { return exitCode_; }
    // The signal that ended the program, 0 when it exited by itself.
    int endSignal() const { return endSignal_; }
    // A failed job's message `text` (the program's words, the check's) as the user is to read it.
    // For a split (stageParts): that the split has failed, the program's words one sentence a line,
    // and, unless its last step failed (whose message tells what became of the folder and names
    // only what it touched), that the folder is as it was. The files in the staging folder bear the
    // names of the user's files they are to replace, so a line that names one of them (by its path
    // there, or "./NAME" from a program running in it) is told only by the system's reason that
    // follows the name ("The split could not write its own files: No space left on device."), and
    // goes where none does (mkvmerge's "has been opened for writing"); a full drive in the system's
    // words.
    // Any other job's: the temporaries it names are named by their destinations. Where an output's
    // drive is full when the job ends, the message says so first, in the system's words, naming the
    // file the user chose and the drive that is full (notWrittenWhole).
    QString inUsersTerms(const QString& text) const;
    // The output (as the user knows it) whose drive was full when the program ended: a job whose
    // program ended well then fails, and its message says so; "" when none was.
    QString fullDrive() const { return fullDrive_.name; }
    // When the program ended well but an expected output is not there (or empty, or left from
    // before): that output's file name as the user knows it (the destination's, else its own;
    // for the program's own file, the file it was for); "" otherwise.
    QString unwritten() const { return unwritten_; }
    // Whether that output is the program's own file (expectOwnFile), made for unwritten().
    bool unwrittenIsOwnFile() const { return unwrittenOwn_; }
    qint64 pid() const { return pid_; }

    // Ends every running job at once (the program is quitting): SIGKILL, clean-up, no signals.
    static void killAll();

signals:
    // Once per job. For Failure, `detail` is the reason when the program could not be started.
    void ended(jobs::Outcome outcome, const QString& detail);

private:
    void onFinished(int exitCode, bool normalExit);
    void onStartFailed();
    void finish(Outcome o, const QString& detail);
    void complete(Outcome o, const QString& detail);
    void cleanUp(bool success);
    void stopCheck();
    EndFacts outputFacts() const;
    // The first expected output that is not there as it should be (*ownFile: a program's own file).
    QString firstUnwritten(bool* ownFile = nullptr) const;
    QString programWords(const QString& text) const;
    // The first output (the destination's name, else its own; a split's folder) whose drive is
    // full, with that drive.
    FullDrive findFullDrive() const;
    // `text` led by the full drive where one was found and `text` does not tell it.
    QString withFullDrive(const QString& text) const;
    // A check's finding on the file the job made, led by the file the user chose, which is as it was:
    // "\"DEST\" was not written. The new file holds no sound."
    QString withDestinationUnwritten(const QString& finding) const;
    // Where the last mention of the staging folder or of a file in it ends in `line`; -1 when none.
    qsizetype stagedMentionEnd(const QString& line) const;
    // Where the name of a file of the staging folder that starts at `at` ends.
    qsizetype stagedNameEnd(const QString& line, qsizetype at) const;

    QStringList args_;
    QString workDir_;
    PrivateDir dir_;
    QList<int> successCodes_{0};
    struct Expected {
        QString temporary, destination;
        qint64 minBytes;
        bool existedBefore;
        QString forFile = {};   // a program's own file: the file the user chose that it is made for
    };
    QList<Expected> outputs_;
    PartNames partNames_;
    QString firstPart_;
    OutputCheck check_;
    // The running check's stop flag, shared with its worker, which may outlive the job.
    std::shared_ptr<std::atomic_bool> checkStop_;
    StagingPtr staging_;
    QStringList stagingSpellings_;   // the staging folder's path as given and as the system has it
    EarlierFiles stagedOthers_;
    QStringList partsBefore_;
    QProcess* proc_ = nullptr;
    QTimer* killTimer_ = nullptr;
    QString logPath_;
    qint64 logPos_ = 0;
    qint64 pid_ = 0;
    int exitCode_ = -1;
    int endSignal_ = 0;
    QString unwritten_;
    bool unwrittenOwn_ = false;
    FullDrive fullDrive_;
    bool exited_ = false;   // the program ran and ended of itself (not cancelled)
    bool cancelled_ = false;
    bool checking_ = false;   // the output check runs on its worker
    bool ended_ = false;
    bool commitFailed_ = false;   // the parts' last step (Staging::commit) failed
};

} // namespace jobs
