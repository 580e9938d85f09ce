#pragma once
// Shared test fixtures: a temporary HOME, a recording message responder, real small movies.
#include "platform/Messages.h"
#include "tools/launch/HandOffs.h"
#include "tools/common/OutputCheck.h"
#include "tools/split/ProgressBar4K.h"

#include <QImage>
#include <QMap>
#include <QRect>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace testsupport {

// Records every message, beep and dialog; answers confirmations and dialogs from queues.
class Recorder : public msg::Responder {
public:
    Recorder() { msg::setResponder(this); }
    ~Recorder() override { msg::setResponder(nullptr); }
    void message(const QString& text) override { messages << text; }
    void beep() override { ++beeps; }
    int confirm(const msg::Confirm& c) override
    {
        confirms << c.text;
        return answers.isEmpty() ? c.defaultButton : answers.takeFirst();
    }
    QString openFile(const QString&, const QStringList&) override { return files.isEmpty() ? QString() : files.takeFirst(); }
    QString saveFile(const QString&, const QString&, const QStringList&) override
    {
        return files.isEmpty() ? QString() : files.takeFirst();
    }
    QString selectFolder(const QString&, const QString&) override { return files.isEmpty() ? QString() : files.takeFirst(); }

    QStringList messages;
    QStringList confirms;
    int beeps = 0;
    QList<int> answers;    // button indexes for the next confirmations
    QStringList files;     // answers for the next file dialogs
};

// HOME (and so Documents) in a fresh temporary folder for the fixture's life.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString home() const { return dir_.path(); }
    QString dataFolder() const;   // Documents/Vistrelle
    QString path(const QString& rel) const { return dir_.path() + QLatin1Char('/') + rel; }

private:
    QTemporaryDir dir_;
    QByteArray oldHome_;
    QByteArray oldRuntime_;
};

// One started program (App::start) in a temporary HOME for a whole test program; register it with
// ::testing::AddGlobalTestEnvironment(new testsupport::StartedProgram). home() is valid between.
class StartedProgram : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
    static TempHome* home() { return home_; }

private:
    static inline TempHome* home_ = nullptr;
};

// The parts check as the split that writes such parts asks it: sQTime's clips (MOV, MP4) lose nothing
// at a cut; mkvmerge's and avisplit's parts may lose the leading pictures of the next part's key frame.
tools::CutLoss cutLossOf(const QString& partPath);
jobs::OutputCheck splitsCheck(const QString& movie, const std::function<QString(int)>& part);

// Makes a small real movie with ffmpeg (testsrc + sine). Extra args go before the output name.
bool makeMovie(const QString& path, int seconds = 2, const QString& size = QStringLiteral("160x120"),
               const QStringList& extraArgs = {});
// Files of sound without a picture track, made once in `folder`: an MP3, a WAV, and an MP3 whose
// only picture is its cover (an attached picture, which players and "-map 0:V" pass over).
QStringList makeSoundOnlyFiles(const QString& folder);

// A picture track's matrix, as p' = a*p + c*q, q' = b*p + d*q for a stored pixel (p, q): whole
// numbers, the identity when upright.
struct Matrix { int a = 1, b = 0, c = 0, d = 1; };
// Makes a small H.264 movie (MOV or MP4, by its name) of a still picture of `size` whose corners
// differ: top left red, top right green, bottom left white, the rest blue, each block a quarter of
// the sides; then writes `matrix` into its picture track's header, as phones write their turn.
// Extra args go before the output name.
bool makeCornerMovie(const QString& path, const QString& size, Matrix matrix = {}, const QStringList& extraArgs = {});
// Writes a matrix into the track header of a MOV or MP4 file's first picture track, in place (the
// second form for any angle: its entries to 1/65536).
bool setPictureMatrix(const QString& path, Matrix matrix);
bool setPictureMatrix(const QString& path, double a, double b, double c, double d);
// The corner movie turned by `matrix`, with two seconds of MP3 sound, in a QuickTime file that the
// encoders hand to mencoder: its first box ("ftyp") is renamed "junk", which FFmpeg and mencoder
// skip, so the tools do not take it for an MP4 or QuickTime movie (those go to ffmpeg).
bool makeMencoderCornerMovie(const QString& path, Matrix matrix);
// The picture a movie stores at `seconds`, decoded by ffmpeg and not turned by any matrix, through
// the PNG file `png`; null when it cannot be decoded.
QImage storedPicture(const QString& movie, const QString& png, double seconds = 1.0);
// The colours in a picture's corners, top left, top right, bottom left, bottom right, each the
// nearest of red, green, white and blue: "red green white blue" for the corner movie's picture.
QString corners(const QImage& picture);
// The bounds of a picture's clearly red pixels (the corner movie's top left block, wherever its turn
// puts it); empty when it has none.
QRect redBlock(const QImage& picture);

// A long AVI made quickly: `minutes` of tiny still pictures (one minute encoded, then copied over
// and over) and `soundSeconds` of sound from the start, so that nothing in the file's last minutes
// tells where the sound ends and media::streams reads the whole file.
bool makeLongMovie(const QString& path, int minutes, int soundSeconds);

// Hands a file to a reader through a named pipe, as a file that cannot seek: the reader opens
// `pipe` (made here) and reads; the feeder gives it the file's first `held` bytes at once, the rest
// only once let go. Once held() is true the reader has taken all but the pipe's own buffer of the
// first part and waits for more: a reading stopped then is stopped in the middle of the file. A
// reader that closes the pipe before the end cuts the feeding off.
class PipeFeeder {
public:
    PipeFeeder(const QString& file, const QString& pipe, qint64 held);
    ~PipeFeeder();   // lets go, and waits for the feeding to end (a reader must have opened the pipe)
    bool made() const { return made_; }
    bool held() const;
    void letGo();
    // Once the feeding has ended: whether the reader closed the pipe before the file's end.
    bool cutOff() const;
    bool ended() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    bool made_ = false;
};

// Runs the built program as a child with the given environment additions; returns its exit code.
// A run of build/vistrelle under QT_QPA_PLATFORM=offscreen and `env`: "NAME=value" sets a variable,
// a bare "NAME" removes it. `crashed`: it ended on a signal of its own (an abort), not by an exit.
struct ChildResult { int exitCode = -1; bool finished = false; bool crashed = false; QByteArray out; QByteArray err; };
ChildResult runProgram(const QStringList& env, int msecsBeforeTerminate, const QStringList& args = {});
QString programPath();

// Everything in a folder, hidden entries and subfolders included, links not followed: per path its
// kind and bytes (a link's target), and for the entries not in `loose` its mode, inode and time too
// (the very same file, not a copy).
QMap<QString, QString> folderPrint(const QString& folder, const QSet<QString>& loose = {});
// The paths whose entries differ between two prints: "-path" for one changed or gone, "+path" for one new.
QString printDiff(const QMap<QString, QString>& want, const QMap<QString, QString>& got);

// Spins the event loop until pred() or the timeout; returns pred().
bool waitFor(const std::function<bool()>& pred, int timeoutMs = 5000);

// Deletes the windows closed so far (deferred deletes) and handles what is pending.
void flushDeletes();
// A new instance of the window class W: an open one is closed and deleted first.
template <class W>
W* freshTool()
{
    if (W* w = W::existing()) w->close();
    flushDeletes();
    return W::instance();
}

QString readAll(const QString& path);
bool writeFile(const QString& path, const QByteArray& content);

// The ways another program changes a file in place, keeping its inode: rewritten longer, shorter
// or with other bytes of the same length (truncated and written again, as `printf ... > file`),
// appended to, truncated, touched (its modification time set to now). `change` makes it: true
// when it could.
struct InPlaceChange {
    const char* what;
    std::function<bool(const QString& path)> change;
};
const QList<InPlaceChange>& inPlaceChanges();
// Sets the file's modification time an hour back, as of a file the user had before: any change
// made since then shows in its time, whatever the grain of the system's clock.
bool ageFile(const QString& path);

// A folder in tmp whose name holds a blank, a quote and a command substitution (made when missing),
// and whether a command that reached a program through such a name made the canary it names.
QString hostileFolder(const QTemporaryDir& tmp);
bool noCanary(const QTemporaryDir& tmp);
// A hostile folder shared by the cases of a test suite: made by open() (SetUpTestSuite), removed by
// close() (TearDownTestSuite), which expects that no canary was made.
class SuiteFolder {
public:
    void open();
    void close();
    QString path(const QString& name) const { return folder_ + QLatin1Char('/') + name; }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString folder_;
};

// The movie at path as the panel hands it to a tool (its first row, its size in bytes).
tools::Movie movieAt(const QString& path);

// What the duration split's thread takes to cut `movie` into three clips of `seconds` named after
// `destination`, staged in its folder, the files at `agreed` agreed to be replaced (the caller checks
// that the staging folder is valid).
tools::SplitPlan threeClips(const QString& movie, double seconds, const QString& destination, const QStringList& agreed = {});

// Subtitles (SRT) for a movie cut into clips of 5 s: cues within a clip, across one cut (5 s),
// across two (10 s and 15 s), and none after 16 s, so that a clip from there holds no cue.
inline constexpr char kCuesAcrossCuts[] = "1\n00:00:01,000 --> 00:00:02,000\nFirst cue\n\n"
                                          "2\n00:00:04,000 --> 00:00:06,500\nAcross the first cut\n\n"
                                          "3\n00:00:07,000 --> 00:00:08,000\nInside clip two\n\n"
                                          "4\n00:00:09,500 --> 00:00:16,000\nAcross two cuts\n";

} // namespace testsupport

#include <ostream>
// Readable QString values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
