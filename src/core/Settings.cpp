/*
 * Reads and writes two settings files that keep one value per line, and applies what was read to
 * the main window and the Preferences window. readSettings loads each file through readFile and
 * readPasses into App's numbered lines, reached through a member-function pointer. It then copies
 * those lines into WindowP's fields and check boxes and places both windows with placement.
 * writeLines flattens each value to one line and saves the file through QSaveFile. When the folder
 * refuses a temporary file, it falls back to writeInPlace, which reserves room, overwrites,
 * truncates and syncs through POSIX calls.
 */
#include "core/Settings.h"

#include "core/App.h"
#include "core/WindowP.h"
#include "mainwindow/Window1.h"
#include "platform/Files.h"
#include "platform/Text.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace settings {

namespace {
// At most 16 MiB of a settings file is read; any bytes past that are left unread.
constexpr qint64 kMaxSettingsBytes = 16 * 1024 * 1024;

// Returns false only when the file cannot be opened. A body that cannot be read gives empty
// content and still returns true, which readPasses treats as no pass.
bool readFile(const QString& path, QByteArray* content)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    *content = f.read(kMaxSettingsBytes);
    return true;
}
} // namespace

// Example with n = 3 and content "a\nb\nc\nd": the first pass gives a, b, c. The second pass gives
// "d", and then two empty lines because the content has ended, so the result is d, "", "". With
// "a\nb\n" there is one pass, giving a, b, "".
QStringList readPasses(const QByteArray& raw, int n, const QStringList& previous)
{
    // Padding to n keeps values[k] valid for every k. If previous holds more than n entries, the
    // extra ones are returned untouched.
    QStringList values = previous;
    while (values.size() < n) values << QString();
    const QString content = QString::fromUtf8(raw);
    const int size = int(content.size());
    int pos = 0;
    while (pos < size) {
        for (int k = 0; k < n; ++k) {
            QString line;
            if (pos < size) {
                int end = pos;
                while (end < size && content.at(end) != QLatin1Char('\n') && content.at(end) != QLatin1Char('\r')) ++end;
                line = content.mid(pos, end - pos);
                // CRLF counts as one break, so it does not produce an empty line between the two
                // characters. A lone CR or a lone LF also ends a line.
                if (end < size && content.at(end) == QLatin1Char('\r') && end + 1 < size
                    && content.at(end + 1) == QLatin1Char('\n'))
                    pos = end + 2;
                else
                    pos = end + 1;
            }
            values[k] = text::trim(line);
        }
    }
    return values;
}

QPoint placement(const QRect& a, int width, int height, int presentLeft, int presentTop)
{
    if (presentLeft < a.left() || presentTop < a.top()) return QPoint(480, 360);
    const int x = int(a.left() + (a.width() - width) / 2.0);
    const int y = int(a.top() + (a.height() - height) / 2.0);
    return QPoint(x, y);
}

QPoint placeMainWindow()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, a 1024 x 768 area at the origin is assumed.
    const QRect a = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    Window1* w = Window1::instance();
    return placement(a, w->Width(), w->Height(), w->Left(), w->Top());
}

QString asLine(const QString& value)
{
    QString v = value;
    // CRLF is replaced first, so it becomes one blank rather than two: "a\r\nb" gives "a b".
    v.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text::trim(v);
}

// Every value becomes one UTF-8 line ending in '\n', the last one included, so an empty list
// writes an empty file.
bool writeLines(const QString& path, const QStringList& lines, QString* reason)
{
    QByteArray out;
    for (const QString& l : lines) {
        out += asLine(l).toUtf8();
        out += '\n';
    }
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        // The bytes reach the disk at flush; a failure there would otherwise still be committed.
        if (f.write(out) == out.size() && f.flush() && f.commit()) return true;
        // The reason is read before cancelWriting, so it names the step that failed. Cancelling
        // leaves the existing file as it was.
        if (reason) *reason = f.errorString();
        f.cancelWriting();
        return false;
    }
    // The folder refuses the temporary file, but a file that can be written is written in place.
    if (!QFileInfo(path).isFile()) {
        // A missing path or a folder cannot be written in place, so the temporary-file failure is
        // reported instead.
        if (reason) *reason = f.errorString();
        return false;
    }
    return writeInPlace(path, out, reason);
}

bool writeInPlace(const QString& path, const QByteArray& bytes, QString* reason, Reserve reserve)
{
    // Turns an error number into the reason and false, so each failure path ends in one return.
    auto failed = [reason](int err) {
        if (reason) *reason = files::systemReason(err);
        return false;
    };
    // Open for reading too: where the file system has no fallocate of its own (NFS v3, FUSE), the
    // C library reserves the room by reading each block and writing back what it found. A file
    // that may only be written is still written.
    const QByteArray native = QFile::encodeName(path);
    int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) fd = ::open(native.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return failed(errno);
    // The room for the whole new text first: without it nothing is written, and with it no write
    // below runs out of space half-way.
    if (!bytes.isEmpty()) {
        // A caller may supply its own reservation call. posix_fallocate returns the error number
        // instead of setting errno, so its result is used directly. An empty text skips
        // reservation, since a length of zero is rejected with EINVAL.
        const int err = (reserve ? reserve : ::posix_fallocate)(fd, 0, off_t(bytes.size()));
        if (err != 0) {
            ::close(fd);
            return failed(err);
        }
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        // Each pwrite writes at an explicit offset. A partial write advances done and the loop
        // continues, and EINTR retries the same range.
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 would repeat forever, so it is reported as EIO.
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            return failed(err);
        }
        done += n;
    }
    // ftruncate drops the tail of a longer old file: an old file of 100 bytes and a new text of 60
    // loses its last 40 stale bytes. fsync makes success mean the data is on disk.
    if (::ftruncate(fd, off_t(bytes.size())) != 0 || ::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return failed(err);
    }
    // close can report a write failure that was deferred, so its result is checked as well.
    if (::close(fd) != 0) return failed(errno);
    return true;
}

void readSettings(App* app)
{
    // Each file has a path, a line count, and the App accessor that returns a pointer to its k-th
    // line, counted from 1.
    struct FileSpec { QString path; int n; QString* (App::*line)(int); };
    const FileSpec files[] = {{app->dFdr2, 15, &App::preferenceLine}, {app->dFdr4, 10, &App::urlLine}};
    for (const FileSpec& spec : files) {
        if (spec.path.isEmpty()) continue;
        if (!QFileInfo::exists(spec.path)) return;   // a missing file ends the reading: nothing is applied
        QByteArray content;
        if (!readFile(spec.path, &content)) return;
        QStringList previous;
        // The current App values serve as previous, so lines that the file does not supply keep
        // their present values.
        for (int k = 1; k <= spec.n; ++k) previous << *(app->*spec.line)(k);
        const QStringList values = readPasses(content, spec.n, previous);
        for (int k = 1; k <= spec.n; ++k) *(app->*spec.line)(k) = values.at(k - 1);
    }

    WindowP* p = WindowP::instance();
    // A line counts as ticked only when its numeric value equals 1.
    auto isOne = [](const QString& s) { return text::Val(s) == 1; };
    // An empty or "0" path line leaves the field's present text in place.
    auto keptUnlessZero = [](QLineEdit* field, const QString& s) {
        if (!s.isEmpty() && s != QLatin1String("0")) field->setText(s);
    };

    // The check boxes change through setCheck, so their toggled handlers keep the hidden "1"/"0"
    // mirror fields in step.
    p->setCheck(p->CheckBox3, isOne(app->MyText12));

    // When both position lines are empty, the main window is centred and that point is written
    // into the position fields.
    if (app->MyText01.isEmpty() && app->MyText02.isEmpty()) {
        const QPoint xy = placeMainWindow();
        Window1* w = Window1::instance();
        w->setLeft(xy.x());
        w->setTop(xy.y());
        // The Preferences window is moved to the same point as the main window before it is
        // hidden.
        p->move(xy);
        p->ExFieldA1->setText(QString::number(xy.x()));
        p->ExFieldA2->setText(QString::number(xy.y()));
    } else {
        Window1* w = Window1::instance();
        const int x = int(text::Val(app->MyText01));
        const int y = int(text::Val(app->MyText02));
        w->setLeft(x);
        w->setTop(y);
        p->move(x, y);
        p->ExFieldA1->setText(app->MyText01);
        p->ExFieldA2->setText(app->MyText02);
    }
    p->hide();

    p->ExField3->setText(app->MyText03.isEmpty() || app->MyText03 == QLatin1String("0") ? QStringLiteral("120")
                                                                                          : app->MyText03);
    p->setCheck(p->CheckBoxA1, isOne(app->MyText04));
    p->setCheck(p->CheckBox2, isOne(app->MyText05));
    QLineEdit* paths[] = {p->PlayerField1, p->PlayerField2, p->PlayerField3, p->PlayerField4, p->PlayerField5,
                          p->DefaultField1};
    const QString* pathLines[] = {&app->MyText06, &app->MyText07, &app->MyText08, &app->MyText09, &app->MyText10,
                                  &app->MyText11};
    for (int i = 0; i < 6; ++i) keptUnlessZero(paths[i], *pathLines[i]);
    p->ExField4->setText(app->MyText13.isEmpty() || app->MyText13 == QLatin1String("0") ? QStringLiteral("300")
                                                                                         : app->MyText13);
    p->setCheck(p->CheckBoxA2, isOne(app->MyText14));
    QLineEdit* labels[] = {p->LabelField1, p->LabelField2, p->LabelField3, p->LabelField4, p->LabelField5,
                           p->URLField1, p->URLField2, p->URLField3, p->URLField4, p->URLField5};
    for (int k = 1; k <= 10; ++k) labels[k - 1]->setText(*app->urlLine(k));
    p->setCheck(p->CheckBoxA3, isOne(app->MyText15));
}

} // namespace settings
