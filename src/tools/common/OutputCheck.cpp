#include "tools/common/OutputCheck.h"

#include "media/AviChunks.h"
#include "platform/Messages.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentMap>

#include <numeric>
#include <vector>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>
#include <unordered_map>

namespace tools {

namespace {
QString seconds(double s) { return QString::number(s, 'f', 1) + QStringLiteral(" s"); }

// "sound lasts 3.0 s, its picture 5.5 s" / "picture lasts 5.5 s" for the streams compared, named
// "picture" and "sound" unless told otherwise ("second sound track").
QString lengths(double pictureSeconds, double soundSeconds, bool picture, bool sound, const QString& its,
                const QString& pictureNoun = QStringLiteral("picture"), const QString& soundNoun = QStringLiteral("sound"))
{
    const QString soundLasts = soundNoun + QStringLiteral(" lasts ") + seconds(soundSeconds);
    if (picture && sound) return QStringLiteral("%1, %2 %3 %4").arg(soundLasts, its, pictureNoun, seconds(pictureSeconds));
    return sound ? soundLasts : pictureNoun + QStringLiteral(" lasts ") + seconds(pictureSeconds);
}
QString lengths(const media::Facts& f, bool picture, bool sound, const QString& its)
{
    return lengths(f.picture.seconds, f.sound.seconds, picture, sound, its);
}

bool near(double value, double source) { return std::fabs(value - source) <= allowedGap(source); }

// The streams to compare: those the tool makes that the source has.
void compared(const media::Facts& source, Makes makes, bool* picture, bool* sound)
{
    *picture = makes == Makes::Movie && source.picture.present;
    *sound = source.sound.present;
}

// Whether the compared streams of `made` last as long as the source's own (a source stream of no
// known length is not held against it).
bool lengthsAgree(const media::Facts& source, const media::Facts& made, bool picture, bool sound)
{
    const bool pictureRight = !picture || source.picture.seconds <= 0 || near(made.picture.seconds, source.picture.seconds);
    const bool soundRight = !sound || source.sound.seconds <= 0 || near(made.sound.seconds, source.sound.seconds);
    return pictureRight && soundRight;
}

// An AVI movie whose reading found fewer pictures than its own movie lists hold: a damaged index
// (an entry past the file's end) stops FFmpeg's reader there, and parts judged against that reading
// alone would pass though they miss the rest, which players play. The pictures are counted in the
// file's own chunks (media::avi::pictureChunks), never only in one reading of it. "" where the
// reading found them all, or the movie is no AVI.
QString aviPicturesUnread(const QString& movie, const media::Shown& read)
{
    if (!read.readable || read.pictureTracks.empty()) return {};
    const int64_t held = media::avi::pictureChunks(QFile::encodeName(movie).constData());
    const media::Shown::Pictures& p = read.pictureTracks.front();
    const int64_t found = int64_t(std::max(p.coded.size(), p.starts.size()));
    if (held <= 0 || found >= held) return {};
    return QStringLiteral("The movie's own chunks hold %1 pictures, of which its index leads to %2: its index is damaged.").arg(held).arg(found);
}

} // namespace

double allowedGap(double sourceSeconds) { return std::max(0.5, 0.02 * sourceSeconds); }

QString outputProblem(const media::Facts& source, const media::Facts& output, Makes makes)
{
    if (!output.readable) return QStringLiteral("The new file cannot be read.");
    bool picture = false, sound = false;
    compared(source, makes, &picture, &sound);
    if (picture && !output.picture.present) return QStringLiteral("The new file holds no picture.");
    if (sound && !output.sound.present) return QStringLiteral("The new file holds no sound.");
    if (lengthsAgree(source, output, picture, sound)) return {};
    return QStringLiteral("The new file's %1. The selected movie's %2.")
        .arg(lengths(output, picture, sound, QStringLiteral("its")), lengths(source, picture, sound, QStringLiteral("its")));
}

jobs::OutputCheck outputCheck(const QString& source, const QString& output, Makes makes, media::Tracks tracks)
{
    return [source, output, makes, tracks](const std::atomic_bool* stop) {
        const media::Facts movie = media::streams(source, media::Lengths::Measured, stop, tracks);
        return outputProblem(movie, media::streams(output, media::Lengths::Measured, stop), makes);
    };
}

jobs::OutputCheck partsCheck(const QString& source, const std::function<QString(int)>& part, CutLoss loss)
{
    return [source, part, loss](const std::atomic_bool* stop) {
        const QStringList paths = jobs::existingParts(part);
        QStringList names;
        for (const QString& path : paths) names << QFileInfo(path).fileName();
        // The movie and its parts are read side by side: each read waits mostly on its file. Each
        // reading lands in its own place and is moved on from there, never copied (a long movie's
        // packets fill hundreds of megabytes).
        const QStringList files = QStringList{source} + paths;
        std::vector<media::Shown> shown(size_t(files.size()));
        std::vector<int> places(shown.size());
        std::iota(places.begin(), places.end(), 0);
        QtConcurrent::blockingMap(places, [&](int k) { shown[size_t(k)] = media::shown(files.at(k), stop); });
        // A part that begins where its headers cannot prove that decoding gives the movie's pictures
        // is judged by what players show of it.
        std::vector<media::Shown*> partsRead;
        for (size_t k = 1; k < shown.size(); ++k) partsRead.push_back(&shown[k]);
        media::proveOpenings(source, shown.front(), paths, partsRead, stop);
        QList<media::Shown> read;
        read.reserve(files.size() - 1);
        for (size_t k = 1; k < shown.size(); ++k) read.push_back(std::move(shown[k]));
        if (const QString unread = aviPicturesUnread(source, shown.front()); !unread.isEmpty()) return unread;
        return partsProblem(shown.front(), read, names, loss, stop);
    };
}

bool soundReadable(const media::Facts& movie, QWidget* parent)
{
    if (!movie.readable) {
        msg::show(QStringLiteral("The selected movie cannot be read."), parent);
        return false;
    }
    if (!movie.sound.present) {
        msg::show(QStringLiteral("The selected movie has no sound track."), parent);
        return false;
    }
    return true;
}

bool hasPictures(const media::Facts& movie, QWidget* parent)
{
    if (!movie.readable || movie.picture.present) return true;
    msg::show(QStringLiteral("The selected movie has no picture track."), parent);
    return false;
}

} // namespace tools
