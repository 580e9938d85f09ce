/*
 * Helpers for the program's tests, mostly built on ffmpeg, ffprobe and plain POSIX calls, each run
 * with stdin at the null device and judged by its exit code. TempHome points HOME and
 * XDG_RUNTIME_DIR at a temporary folder and puts them back when destroyed; StartedProgram makes
 * one before App::start and deletes it after App::destroy, so the program runs inside it. The
 * movie makers write small files for the tools to cut, and setPictureMatrix patches a track
 * header's display matrix in place. PipeFeeder shares one State with a writer thread: the thread
 * writes the held bytes into a fifo, waits for letGo, then writes the rest. folderPrint and
 * printDiff together tell what changed in a folder between two moments.
 */
#include "support/TestSupport.h"

#include "core/App.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

TempHome::TempHome()
{
    // Kept for the destructor, which sets HOME back to it.
    oldHome_ = qgetenv("HOME");
    qputenv("HOME", dir_.path().toUtf8());
    // Documents also holds dataFolder's Documents/Vistrelle.
    QDir(dir_.path()).mkpath(QStringLiteral("Documents"));
    QDir(dir_.path()).mkpath(QStringLiteral("Desktop"));
    // The program's lock and socket beside the home, so that programs the tests kill leave nothing behind.
    oldRuntime_ = qgetenv("XDG_RUNTIME_DIR");
    const QString run = dir_.path() + QStringLiteral("/run");
    QDir().mkpath(run);
    // Owner-only (0700), the mode the XDG rules ask of a runtime folder.
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", run.toUtf8());
}

TempHome::~TempHome()
{
    qputenv("HOME", oldHome_);
    // A variable that was unset before (a null array) is unset again rather than set empty.
    if (oldRuntime_.isNull()) qunsetenv("XDG_RUNTIME_DIR");
    else qputenv("XDG_RUNTIME_DIR", oldRuntime_);
}

// Only a path: nothing here creates it.
QString TempHome::dataFolder() const { return dir_.path() + QStringLiteral("/Documents/Vistrelle"); }

void StartedProgram::SetUp()
{
    // The home is swapped in before App::start so that the program sees the temporary HOME from
    // its first step.
    home_ = new TempHome();
    ASSERT_TRUE(App::start());
}

void StartedProgram::TearDown()
{
    // Reverse of SetUp's order: the program ends before its home is taken away and HOME restored.
    App::destroy();
    delete home_;
    home_ = nullptr;
}

tools::CutLoss cutLossOf(const QString& partPath)
{
    // "part 1.MOV" gives "mov", so None; "part 1.mkv" gives LeadingPictures. Only mov and mp4
    // count as cut without loss.
    const QString ext = QFileInfo(partPath).suffix().toLower();
    return ext == QLatin1String("mov") || ext == QLatin1String("mp4") ? tools::CutLoss::None : tools::CutLoss::LeadingPictures;
}

jobs::OutputCheck splitsCheck(const QString& movie, const std::function<QString(int)>& part)
{
    // The loss is judged from part 1's path alone, so every part is taken to share its container.
    return tools::partsCheck(movie, part, cutLossOf(part(1)));
}

bool makeMovie(const QString& path, int seconds, const QString& size, const QStringList& extraArgs)
{
    // A testsrc picture at 25 a second and a 440 Hz sine, both `seconds` long; extraArgs come
    // after both inputs, so they can set maps and codecs.
    QStringList args{QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc=duration=%1:size=%2:rate=25").arg(seconds).arg(size),
                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("sine=frequency=440:duration=%1").arg(seconds)};
    args << extraArgs;
    args << QStringLiteral("-shortest") << path;
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffmpeg"), args);
    // On a timeout this returns at once; QProcess's destructor then kills ffmpeg.
    if (!p.waitForFinished(60000)) return false;
    // Success needs both a zero exit and the file on disk.
    return p.exitCode() == 0 && QFile::exists(path);
}

QStringList makeSoundOnlyFiles(const QString& folder)
{
    const QString sine = QStringLiteral("sine=frequency=440:duration=2");
    // A one-picture red cover stored as MJPEG and marked attached_pic, sound taken from input 0
    // and picture from input 1: a sound file with cover art, which playedBack counts as having no
    // picture.
    const QStringList cover{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=c=red:s=64x64:d=1"),
                            QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-map"), QStringLiteral("1:v"),
                            QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-c:v"), QStringLiteral("mjpeg"),
                            QStringLiteral("-disposition:v:0"), QStringLiteral("attached_pic")};
    const QList<std::pair<QString, QStringList>> files{{QStringLiteral("sound.mp3"), {}},
                                                      {QStringLiteral("sound.wav"), {}},
                                                      {QStringLiteral("covered sound.mp3"), cover}};
    QStringList made;
    for (const auto& [name, extra] : files) {
        const QString path = QDir(folder).filePath(name);
        // A file already there is kept and listed, so tests can share the folder; a failed ffmpeg
        // leaves its name out, so the list can hold fewer than three.
        if (!QFileInfo::exists(path)) {
            QProcess p;
            p.setStandardInputFile(QProcess::nullDevice());
            p.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                                          QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), sine}
                                                  + extra + QStringList{path});
            if (!p.waitForFinished(60000) || p.exitCode() != 0) continue;
        }
        made << path;
    }
    return made;
}

bool makeCornerMovie(const QString& path, const QString& size, Matrix matrix, const QStringList& extraArgs)
{
    // Blue, 2 s at 10 a second, with red top-left, lime top-right and white bottom-left blocks a
    // quarter of each side; the bottom-right stays blue, so corners() reads it upright as "red
    // green white blue".
    QStringList args{QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("color=c=blue:size=%1:rate=10:duration=2,"
                                    "drawbox=x=0:y=0:w=iw/4:h=ih/4:color=red:t=fill,"
                                    "drawbox=x=iw*3/4:y=0:w=iw/4:h=ih/4:color=lime:t=fill,"
                                    "drawbox=x=0:y=ih*3/4:w=iw/4:h=ih/4:color=white:t=fill").arg(size),
                     QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                     QStringLiteral("yuv420p")};
    // extraArgs follow the codec options, so they can override them; the output path comes last.
    args << extraArgs << path;
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffmpeg"), args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return false;
    // The matrix goes into the finished file, so the file's success also rests on the patch.
    return setPictureMatrix(path, matrix);
}

bool makeMencoderCornerMovie(const QString& path, Matrix matrix)
{
    // The picture is made alone first, then copied beside MP3 sound into a MOV; the side file is
    // removed whether or not that worked.
    const QString picture = path + QStringLiteral(".picture.mov");
    if (!makeCornerMovie(picture, QStringLiteral("160x120"))) return false;
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-y", "-i", picture, "-f", "lavfi", "-i", "sine=duration=2",
                                       "-c:v", "copy", "-c:a", "libmp3lame", "-shortest", "-f", "mov", path});
    const bool made = p.waitForFinished(60000) && p.exitCode() == 0;
    QFile::remove(picture);
    if (!made || !setPictureMatrix(path, matrix)) return false;
    QFile f(path);
    // A box's type lies in bytes 4 to 7, after its 32-bit size; the first box must be "ftyp", and
    // that name is overwritten with "junk".
    if (!f.open(QIODevice::ReadWrite) || f.read(8).mid(4) != "ftyp") return false;
    return f.seek(4) && f.write("junk", 4) == 4;
}

QImage storedPicture(const QString& movie, const QString& png, double seconds)
{
    // Removed first, so a png left by an earlier call is never read back as this one.
    QFile::remove(png);
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    // -noautorotate gives the picture as stored, before any matrix turns it; -ss before -i seeks
    // the input.
    p.start(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-y", "-noautorotate", "-ss", QString::number(seconds), "-i",
                                       movie, "-frames:v", "1", png});
    // An empty QImage on failure, which corners() shows as "(no picture)".
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    return QImage(png);
}

bool setPictureMatrix(const QString& path, Matrix m) { return setPictureMatrix(path, m.a, m.b, m.c, m.d); }

bool setPictureMatrix(const QString& path, double a, double b, double c, double d)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return false;
    // Read whole to search; the patch then writes through seek, so the file is changed in place,
    // never rewritten.
    const QByteArray bytes = f.readAll();
    // Each track header: its version, then the matrix (nine 32-bit numbers, the first two of the
    // first two rows in 16.16 fixed point) and the track's width and height; a picture track has a size.
    for (qsizetype at = bytes.indexOf("tkhd"); at >= 4; at = bytes.indexOf("tkhd", at + 4)) {
        // The box's 32-bit size sits 4 bytes before its type; the loop's `at >= 4` keeps this from
        // going below 0.
        const qsizetype box = at - 4;
        // Version 0: 8 bytes of size and type, 4 of version and flags, 20 of times, id and
        // duration, 16 of reserved, layer, group and volume, so 48. Version 1's 64-bit times and
        // duration add 12, so 60.
        const qsizetype matrix = box + (bytes.at(at + 4) == 1 ? 60 : 48);
        // Nine 4-byte numbers, then width and height: 44 bytes from the matrix's start.
        if (matrix + 44 > bytes.size()) break;
        auto word = [&](qsizetype i) {
            return quint32(uchar(bytes[i])) << 24 | quint32(uchar(bytes[i + 1])) << 16 | quint32(uchar(bytes[i + 2])) << 8
                   | quint32(uchar(bytes[i + 3]));
        };
        // The width is the word at matrix + 36.
        if (word(matrix + 36) == 0) continue;   // no width: not a picture track
        // 16.16 fixed point: 1 becomes 65536 (0x00010000), -1 becomes -65536, written as
        // 0xFFFF0000.
        const qint32 values[4] = {qint32(std::lround(a * 65536)), qint32(std::lround(b * 65536)),
                                  qint32(std::lround(c * 65536)), qint32(std::lround(d * 65536))};
        // a and b, then c and d at +12 and +16: the third number of each row and the third row are
        // left as they were.
        const qsizetype places[4] = {matrix, matrix + 4, matrix + 12, matrix + 16};
        for (int i = 0; i < 4; ++i) {
            const quint32 v = quint32(values[i]);
            const char out[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
            if (!f.seek(places[i]) || f.write(out, 4) != 4) return false;
        }
        // Only the first track header that has a width is changed.
        return true;
    }
    // No picture track header found, or a header cut short by the file's end.
    return false;
}

QString corners(const QImage& picture)
{
    if (picture.isNull()) return QStringLiteral("(no picture)");
    struct Named { const char* name; int r, g, b; };
    static constexpr Named colours[] = {{"red", 255, 0, 0}, {"green", 0, 255, 0}, {"white", 255, 255, 255}, {"blue", 0, 0, 255}};
    // Each corner is sampled in from the edge by a sixteenth of the shorter side, at least 1: at
    // 160x120, in is 7, giving (7,7), (152,7), (7,112), (152,112): top-left, top-right,
    // bottom-left, bottom-right.
    const int w = picture.width(), h = picture.height(), in = std::max(1, std::min(w, h) / 16);
    const QPoint at[4] = {{in, in}, {w - 1 - in, in}, {in, h - 1 - in}, {w - 1 - in, h - 1 - in}};
    QStringList names;
    for (const QPoint& p : at) {
        const QRgb c = picture.pixel(p);
        const Named* best = nullptr;
        int bestDistance = 0;
        for (const Named& n : colours) {
            // Sum of the channels' differences; a tie keeps the colour listed first. Lime
            // (0,255,0) is named "green".
            const int d = std::abs(qRed(c) - n.r) + std::abs(qGreen(c) - n.g) + std::abs(qBlue(c) - n.b);
            if (!best || d < bestDistance) { best = &n; bestDistance = d; }
        }
        names << QString::fromLatin1(best->name);
    }
    return names.join(QLatin1Char(' '));
}

// The box around every strongly red pixel; an empty QRect when there is none.
QRect redBlock(const QImage& picture)
{
    QRect r;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            // Each red pixel is added as a 1x1 rectangle, so the result is their bounding box,
            // gaps included.
            if (qRed(c) > 170 && qGreen(c) < 90 && qBlue(c) < 90) r |= QRect(x, y, 1, 1);
        }
    return r;
}

bool makeLongMovie(const QString& path, int minutes, int soundSeconds)
{
    // Five minutes each, as looping a long file can take a while.
    auto ffmpeg = [](const QStringList& args) {
        QProcess p;
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(QStringLiteral("ffmpeg"), QStringList{"-loglevel", "error", "-y"} + args);
        return p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    const QString minute = path + QStringLiteral(".minute.avi");
    // One grey minute in MPEG-4 with key pictures at most 250 apart (10 s at 25 a second);
    // -stream_loop replays it minutes - 1 more times, the picture copied, beside `soundSeconds` of
    // MP3 sine.
    const bool made = ffmpeg({"-f", "lavfi", "-i", "color=c=gray:size=64x48:rate=25:duration=60", "-c:v", "mpeg4", "-g", "250", minute})
                      && ffmpeg({"-stream_loop", QString::number(minutes - 1), "-i", minute, "-f", "lavfi", "-i",
                                 QStringLiteral("sine=duration=%1").arg(soundSeconds), "-map", "0:v", "-map", "1:a", "-c:v", "copy",
                                 "-c:a", "libmp3lame", path});
    // The minute file is removed whether or not the second run worked.
    QFile::remove(minute);
    return made && QFile::exists(path);
}

// Held by both the feeder and its writer thread through a shared_ptr; m guards heldDone, goOn,
// done and cut.
struct PipeFeeder::State {
    QByteArray bytes;
    QByteArray pipe;
    qint64 held = 0;
    std::mutex m;
    std::condition_variable cv;
    bool heldDone = false, goOn = false, done = false, cut = false;
    std::thread writer;
};

// If the file cannot be read or the fifo made, made_ stays false and no thread starts.
PipeFeeder::PipeFeeder(const QString& file, const QString& pipe, qint64 held) : state_(std::make_shared<State>())
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return;
    state_->bytes = f.readAll();
    state_->pipe = QFile::encodeName(pipe);
    // The held part is clipped to the file's size.
    state_->held = std::min<qint64>(held, state_->bytes.size());
    // Fails where anything is already at `pipe`.
    if (::mkfifo(state_->pipe.constData(), 0600) != 0) return;
    made_ = true;
    state_->writer = std::thread([s = state_] {
        // A reader that goes away makes write() fail with EPIPE: the signal stays with this thread.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        // Where the open fails, fd stays negative, each write returns false, and the feed ends
        // cut.
        const int fd = ::open(s->pipe.constData(), O_WRONLY | O_CLOEXEC);   // waits for the reader
        auto write = [&](qint64 from, qint64 to) {
            while (fd >= 0 && from < to) {
                // At most 64 KiB a call; EINTR is retried, and 0 or any other error ends this
                // part.
                const ssize_t n = ::write(fd, s->bytes.constData() + from, size_t(std::min<qint64>(to - from, 65536)));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return false;
                from += n;
            }
            return fd >= 0;
        };
        // The held part comes first; held() turns true once it is written or has failed.
        bool whole = write(0, s->held);
        {
            std::unique_lock<std::mutex> lock(s->m);
            s->heldDone = true;
            s->cv.notify_all();
            // Waits here until letGo(), which the destructor also calls.
            s->cv.wait(lock, [&] { return s->goOn; });
        }
        whole = whole && write(s->held, s->bytes.size());
        if (fd >= 0) ::close(fd);
        const timespec none{0, 0};
        ::sigtimedwait(&pipeSignal, nullptr, &none);   // a SIGPIPE of ours, if any
        std::lock_guard<std::mutex> lock(s->m);
        // Cut when either part was not written whole.
        s->cut = !whole;
        s->done = true;
        s->cv.notify_all();
    });
}

PipeFeeder::~PipeFeeder()
{
    // No thread was started: no fifo to open or remove.
    if (!state_->writer.joinable()) return;
    // Lets the writer past the held part before it is joined.
    letGo();
    // Where no reader came, one that goes at once lets the feeding end (the writer's open returns
    // once a reader has come, and its writes fail once none is left).
    const int fd = ::open(state_->pipe.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    // The writer has ended before the fifo is removed.
    state_->writer.join();
    ::unlink(state_->pipe.constData());
}

// True once the held part has been written or has failed.
bool PipeFeeder::held() const
{
    std::lock_guard<std::mutex> lock(state_->m);
    return state_->heldDone;
}

void PipeFeeder::letGo()
{
    std::lock_guard<std::mutex> lock(state_->m);
    state_->goOn = true;
    state_->cv.notify_all();
}

// True once the writer has closed the fifo; cutOff() is only final after this.
bool PipeFeeder::ended() const
{
    std::lock_guard<std::mutex> lock(state_->m);
    return state_->done;
}

bool PipeFeeder::cutOff() const
{
    std::lock_guard<std::mutex> lock(state_->m);
    return state_->cut;
}

// Each entry, by its path within `folder`, gets its type in octal (a regular file "100000"), then
// its full mode, inode and change time to the nanosecond unless the path is in `loose`, then a
// link's target or a regular file's SHA-256.
QMap<QString, QString> folderPrint(const QString& folder, const QSet<QString>& loose)
{
    QMap<QString, QString> print;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(folder).relativeFilePath(path);
        struct stat st {};
        // lstat does not follow links; an entry gone since it was listed is skipped.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) continue;
        QString v = QString::number(st.st_mode & S_IFMT, 8);
        if (!loose.contains(name))
            v += QStringLiteral(" %1 %2 %3.%4").arg(st.st_mode).arg(st.st_ino).arg(st.st_mtim.tv_sec).arg(st.st_mtim.tv_nsec);
        if (S_ISLNK(st.st_mode)) {
            v += QLatin1Char(' ') + QFile::symLinkTarget(path);
        } else if (S_ISREG(st.st_mode)) {
            QFile f(path);
            // A file that cannot be opened gets no hash.
            if (f.open(QIODevice::ReadOnly)) v += QLatin1Char(' ') + QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
        }
        print.insert(name, v);
    }
    return print;
}

// "-name" for an entry missing or different in `got`, "+name" for one only in `got`; empty when
// they match.
QString printDiff(const QMap<QString, QString>& want, const QMap<QString, QString>& got)
{
    QStringList d;
    for (auto it = want.begin(); it != want.end(); ++it)
        if (got.value(it.key()) != it.value()) d << QStringLiteral("-") + it.key();
    for (auto it = got.begin(); it != got.end(); ++it)
        if (!want.contains(it.key())) d << QStringLiteral("+") + it.key();
    return d.join(QLatin1Char(' '));
}

// Fixed at build time by VISTRELLE_BINARY_DIR.
QString programPath() { return QStringLiteral(VISTRELLE_BINARY_DIR "/vistrelle"); }

// Each `env` entry "K=V" is set and a bare "K" removed; they come after the offscreen platform, so
// they can replace it.
ChildResult runProgram(const QStringList& env, int msecsBeforeTerminate, const QStringList& args)
{
    ChildResult r;
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const QString& kv : env) {
        const int eq = int(kv.indexOf(QLatin1Char('=')));
        if (eq < 0) e.remove(kv);
        else e.insert(kv.left(eq), kv.mid(eq + 1));
    }
    p.setProcessEnvironment(e);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(programPath(), args);
    // Never started: `r` is returned as it was made.
    if (!p.waitForStarted(10000)) return r;
    r.finished = p.waitForFinished(msecsBeforeTerminate);
    if (!r.finished) {
        // SIGKILL: SIGTERM makes the program quit as Quit does, which writes its settings.
        p.kill();
        p.waitForFinished(5000);
    }
    r.exitCode = p.exitCode();
    // A program killed after the wait is not counted as crashed; only one that finished on its own
    // can be.
    r.crashed = r.finished && p.exitStatus() == QProcess::CrashExit;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

void flushDeletes()
{
    // Runs deleteLater deletions now, then the other events they may have posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The predicate is tested first, so one already true returns at once; otherwise events run for up
// to 20 ms plus a 5 ms sleep between tests.
bool waitFor(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

QString readAll(const QString& path)
{
    QFile f(path);
    // Empty on failure, the same as for an empty file.
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    // True only when every byte was written.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(content) == content.size();
}

const QList<InPlaceChange>& inPlaceChanges()
{
    // Truncated and written again, as a shell's ">" does.
    static const auto rewrite = [](const QString& path, const std::function<QByteArray(const QByteArray& was)>& bytes) {
        QFile f(path);
        const QByteArray was = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        // An empty or unreadable file fails without being written.
        return !was.isEmpty() && writeFile(path, bytes(was));
    };
    static const QList<InPlaceChange> changes{
        {"rewritten longer", [](const QString& p) { return rewrite(p, [](const QByteArray& was) { return was + "rewritten, longer\n"; }); }},
        {"rewritten shorter", [](const QString& p) { return rewrite(p, [](const QByteArray& was) { return was.left(was.size() / 2); }); }},
        {"rewritten, the same size", [](const QString& p) {
             return rewrite(p, [](QByteArray was) {
                 // Every 'x' becomes 'y' and every other byte 'x', so each byte changes and the
                 // size stays: "ab" becomes "xx", "xx" becomes "yy".
                 for (char& c : was) c = c == 'x' ? 'y' : 'x';
                 return was;
             });
         }},
        {"appended to", [](const QString& p) {
             QFile f(p);
             return f.open(QIODevice::WriteOnly | QIODevice::Append) && f.write("more\n") == 5;
         }},
        {"truncated", [](const QString& p) { return ::truncate(QFile::encodeName(p).constData(), QFileInfo(p).size() / 2) == 0; }},
        {"touched", [](const QString& p) {
             // Only the change time is set, to now; the access time is kept.
             const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
             return ::utimensat(AT_FDCWD, QFile::encodeName(p).constData(), times, 0) == 0;
         }},
    };
    return changes;
}

bool ageFile(const QString& path)
{
    // The change time an hour back, with nanoseconds that are not zero; the access time is kept,
    // and a link is aged itself.
    struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 123456789}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

QString hostileFolder(const QTemporaryDir& tmp)
{
    // A name with spaces, a single quote and "$(touch canary)": a command made from it as shell
    // text without quoting leaves a file named canary.
    const QString d = tmp.filePath(QStringLiteral("in dir 'q $(touch canary)"));
    QDir().mkpath(d);
    return d;
}

bool noCanary(const QTemporaryDir& tmp)
{
    // Looks in the working folder, in `tmp` and in the odd folder itself (hostileFolder only makes
    // it again).
    return !QFileInfo::exists(QStringLiteral("canary")) && !QFileInfo::exists(tmp.filePath(QStringLiteral("canary")))
           && !QFileInfo::exists(hostileFolder(tmp) + QStringLiteral("/canary"));
}

void SuiteFolder::open()
{
    // A new temporary folder per open(); close() removes it.
    dir_ = std::make_unique<QTemporaryDir>();
    folder_ = hostileFolder(*dir_);
}

void SuiteFolder::close()
{
    // close() fails the test where any canary appeared.
    if (dir_) EXPECT_TRUE(noCanary(*dir_));
    dir_.reset();
}

tools::Movie movieAt(const QString& path)
{
    tools::Movie m;
    m.row = 0;
    m.path = path;
    // The size as a decimal string of bytes.
    m.sizeBytes = QString::number(QFileInfo(path).size());
    return m;
}

tools::SplitPlan threeClips(const QString& movie, double seconds, const QString& destination, const QStringList& agreed)
{
    tools::SplitPlan plan;
    plan.movie = movie;
    plan.clipSeconds = seconds;
    // Clips 1 to 3, named by clipPath in `destination`.
    for (int i = 1; i <= 3; ++i) plan.clips << tools::clipPath(destination, i);
    // The staging folder is made beside `destination`, in the folder that holds it.
    plan.staging = jobs::StagingPtr::create(QFileInfo(destination).path());
    plan.agreed = jobs::identify(agreed);
    return plan;
}

} // namespace testsupport
