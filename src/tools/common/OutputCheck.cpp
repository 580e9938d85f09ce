#include "tools/common/OutputCheck.h"

#include "platform/Messages.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>

namespace tools {

namespace {
QString seconds(double s) { return QString::number(s, 'f', 1) + QStringLiteral(" s"); }

// "sound lasts 3.0 s, its picture 5.5 s" / "picture lasts 5.5 s" for the streams compared.
QString lengths(const media::Facts& f, bool picture, bool sound, const QString& its)
{
    if (picture && sound)
        return QStringLiteral("sound lasts %1, %2 picture %3").arg(seconds(f.sound.seconds), its, seconds(f.picture.seconds));
    if (sound) return QStringLiteral("sound lasts %1").arg(seconds(f.sound.seconds));
    return QStringLiteral("picture lasts %1").arg(seconds(f.picture.seconds));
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

// Whether a file plays some of the stream: a track without packets (a clip's empty one) plays none.
bool plays(const media::StreamFacts& s) { return s.present && s.span() > 0; }

// A file's length: where the later of the streams it plays ends, from the file's start.
double playLength(const media::Facts& f)
{
    return std::max(plays(f.picture) ? f.picture.seconds : 0.0, plays(f.sound) ? f.sound.seconds : 0.0);
}

// How far the parts' time line may be off where a part lacks a stream: what the containers round
// a part's times to.
constexpr double kRounding = 0.01;

// Whether the parts play the stream `which` wherever the movie does. A part that plays none of it
// is right only where the movie has none of it either: before the stream's first packet or after
// its last. The parts are laid one after the other from the movie's start for the first case and
// back from its end for the second (so that the small differences of many parts' lengths do not
// add up), and may be off by one frame of the stream (a cut inside a packet, the packet going to
// the next part) and the containers' rounding.
bool heldWhereTheMovieHasIt(const media::Facts& movie, const QList<media::Facts>& parts, media::StreamFacts media::Facts::*which)
{
    const media::StreamFacts& stream = movie.*which;
    if (!plays(stream)) return true;
    double movieStart = stream.start;
    for (const media::StreamFacts* s : {&movie.picture, &movie.sound})
        if (plays(*s)) movieStart = std::min(movieStart, s->start);
    const double lead = stream.start - movieStart;          // the movie without the stream at its start
    const double tail = playLength(movie) - stream.seconds;  // and at its end
    const double slack = stream.frame + kRounding;
    QList<double> length;
    double all = 0;
    for (const media::Facts& part : parts) all += length.emplace_back(playLength(part));
    double before = 0;   // the parts before this one, from the start
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const double from = all - before;   // from this part's start to the end
        before += length.at(i);
        if (plays(parts.at(i).*which)) continue;
        if (before > lead + slack && from > tail + slack) return false;
    }
    return true;
}

// How long each stream plays (from its first packet to the end of its last), as lengths from 0.
media::Facts played(const media::Facts& f)
{
    media::Facts p = f;
    p.picture.seconds = f.picture.span();
    p.sound.seconds = f.sound.span();
    p.picture.start = p.sound.start = 0;
    return p;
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

QString partsProblem(const media::Facts& source, const QList<media::Facts>& parts, const QStringList& names)
{
    media::Facts sum;
    for (int i = 0; i < parts.size(); ++i) {
        const media::Facts& p = parts.at(i);
        if (!p.readable) return QStringLiteral("The part \"%1\" cannot be read.").arg(names.value(i));
        sum.picture.seconds += p.picture.span();
        sum.sound.seconds += p.sound.span();
    }
    bool picture = false, sound = false;
    compared(source, Makes::Movie, &picture, &sound);
    if (picture && !heldWhereTheMovieHasIt(source, parts, &media::Facts::picture)) return QStringLiteral("A part holds no picture.");
    if (sound && !heldWhereTheMovieHasIt(source, parts, &media::Facts::sound)) return QStringLiteral("A part holds no sound.");
    const media::Facts movie = played(source);
    if (lengthsAgree(movie, sum, picture, sound)) return {};
    return QStringLiteral("In all, the parts' %1. The selected movie's %2.")
        .arg(lengths(sum, picture, sound, QStringLiteral("their")), lengths(movie, picture, sound, QStringLiteral("its")));
}

jobs::OutputCheck outputCheck(const QString& source, const QString& output, Makes makes)
{
    return [source, output, makes](const std::atomic_bool* stop) {
        const media::Facts movie = media::streams(source, media::Lengths::Measured, stop);
        return outputProblem(movie, media::streams(output, media::Lengths::Measured, stop), makes);
    };
}

jobs::OutputCheck partsCheck(const QString& source, const std::function<QString(int)>& part)
{
    return [source, part](const std::atomic_bool* stop) {
        const QStringList paths = jobs::existingParts(part);
        QStringList names;
        for (const QString& path : paths) names << QFileInfo(path).fileName();
        // The movie and its parts are read side by side: each read waits mostly on its file's ends.
        QList<media::Facts> read = QtConcurrent::blockingMapped(QStringList{source} + paths,
                                                                [stop](const QString& path) {
                                                                    return media::streams(path, media::Lengths::Measured, stop);
                                                                });
        const media::Facts movie = read.takeFirst();
        return partsProblem(movie, read, names);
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

} // namespace tools
