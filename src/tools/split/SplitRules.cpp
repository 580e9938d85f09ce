#include "tools/split/SplitRules.h"

#include "core/WindowP.h"
#include "jobs/Job.h"
#include "platform/Messages.h"
#include "platform/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace split {

namespace {
constexpr double kMiB = 1024.0 * 1024.0;

QString invalidSize() { return QStringLiteral("The split size you have entered is invalid."); }
QString invalidDuration() { return QStringLiteral("The duration you have entered is invalid."); }

// The checks the two kinds of split share after their own "field empty" check: a zero, a negative
// or no number, a movie shorter than one part, a preview of INF or 1 clips, and a count that is no
// finite number of at least 2.
bool countRefused(const QString& field, double whole, double part, double count, const QString& sentence)
{
    if (field == QLatin1String("0") || part < 0 || !WindowP::IsNumeric(field) || whole < part) return true;
    if (sentence == previewText(INFINITY) || sentence == previewText(1)) return true;
    return !(std::isfinite(count) && count >= 2);
}
} // namespace

QString countText(double count)
{
    if (std::isnan(count)) return QStringLiteral("NAN");
    if (std::isinf(count)) return count > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    return QString::number(count, 'f', 0);
}

QString previewText(double count)
{
    return QStringLiteral("The file would be split into ") + countText(count) + QStringLiteral(" clips.");
}

double sizeCount(const QString& bytes, const QString& megabytes)
{
    return std::ceil(text::Val(bytes) / (text::Val(megabytes) * kMiB));
}

double durationCount(const QString& duration, const QString& seconds)
{
    return std::ceil(text::Val(duration) / text::Val(seconds));
}

Preview preview(const QString& field, double count)
{
    if (field == QLatin1String("0")) return {QString(), QString(), true};
    if (!WindowP::IsNumeric(field)) return {};
    return {previewText(count), countText(count), false};
}

QString sizeSentence(const QString& bytes)
{
    const double mb = text::Val(bytes) / 1024 / 1024;
    // "###,###.##": thousands grouped by ",", at most two decimals, trailing zeros dropped; no
    // decimals left gives a bare "." that takes "0 MB".
    QString fixed = QString::number(mb, 'f', 2);
    while (fixed.endsWith(QLatin1Char('0'))) fixed.chop(1);
    const qsizetype dot = fixed.indexOf(QLatin1Char('.'));
    QString whole = fixed.left(dot);
    if (whole == QLatin1String("0") && mb != 0) whole.clear();
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, QLatin1Char(','));
    const QString s = whole + fixed.mid(dot);
    return QStringLiteral("The original file size is ") + s + (s.endsWith(QLatin1Char('.')) ? QStringLiteral("0 MB") : QStringLiteral(" MB"));
}

QString durationSentence(double d)
{
    auto two = [](double v) { return QString::number(qint64(std::floor(v))).rightJustified(2, QLatin1Char('0')); };
    QString clock;
    if (d < 60) {
        clock = QStringLiteral("00:00:") + two(d);
    } else if (d < 3600) {
        clock = QStringLiteral("00:") + two(d / 60) + QLatin1Char(':') + two(d - 60 * std::floor(d / 60));
    } else if (d < 86400) {
        const double hh = std::floor(d / 3600);
        clock = two(hh) + QLatin1Char(':') + two((d - 3600 * hh) / 60) + QLatin1Char(':') + two(d - 60 * std::floor(d / 60));
    } else {
        clock = QStringLiteral("?");
    }
    return QStringLiteral("This movie has about ") + QString::number(qint64(std::floor(d)))
           + QStringLiteral(" seconds in duration (") + clock + QLatin1Char(')');
}

QString durationValue(double seconds)
{
    QString t = QString::number(seconds, 'f', 3);
    while (t.endsWith(QLatin1Char('0'))) t.chop(1);
    if (t.endsWith(QLatin1Char('.'))) t.chop(1);
    return t;
}

QString checkSizeSplit(const QString& field, const QString& bytes, const QString& sentence)
{
    if (field.isEmpty()) return QStringLiteral("Please set a split size.");
    const double part = text::Val(field) * kMiB;
    if (countRefused(field, text::Val(bytes), part, sizeCount(bytes, field), sentence)) return invalidSize();
    return {};
}

QString checkDurationSplit(const QString& field, const QString& duration, const QString& sentence)
{
    if (field.isEmpty()) return QStringLiteral("Please set a duration.");
    if (countRefused(field, text::Val(duration), text::Val(field), durationCount(duration, field), sentence))
        return invalidDuration();
    return {};
}

QString mkvPartName(const QString& fileName, int n)
{
    // mkvmerge puts the number for the first "%d" (or "%0Nd", "%Nd"), else "-001" before the extension.
    static const QRegularExpression pattern(QStringLiteral("%(\\d*)d"));
    const auto m = pattern.match(fileName);
    if (m.hasMatch()) {
        const QString width = m.captured(1);
        const QChar fill = width.startsWith(QLatin1Char('0')) ? QLatin1Char('0') : QLatin1Char(' ');
        QString name = fileName;
        return name.replace(m.capturedStart(), m.capturedLength(),
                            QString::number(n).rightJustified(width.toInt(), fill));
    }
    const QString number = QStringLiteral("-%1").arg(n, 3, 10, QLatin1Char('0'));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return fileName + number;
    return fileName.left(dot) + number + fileName.mid(dot);
}

QString aviBase(const QString& destination)
{
    return destination.endsWith(QLatin1String(".avi"), Qt::CaseInsensitive) ? destination.chopped(4) : destination;
}

QString aviPartName(const QString& base, int n)
{
    return base + QStringLiteral("-%1.avi").arg(n, 3, 10, QLatin1Char('0'));
}

QString quotedNames(const QStringList& paths, int most)
{
    QStringList shown;
    for (const QString& p : paths.mid(0, most)) shown << QLatin1Char('"') + QFileInfo(p).fileName() + QLatin1Char('"');
    const qsizetype more = paths.size() - shown.size();
    if (more > 0) return shown.join(QStringLiteral(", ")) + QStringLiteral(" and %1 more").arg(more);
    if (shown.size() < 2) return shown.join(QString());
    return shown.mid(0, shown.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + shown.last();
}

bool confirmPartNames(const std::function<QString(int)>& nameOf, int count, const QString& movie,
                      const QString& what, jobs::EarlierFiles* taken, Earlier earlier)
{
    if (taken) taken->clear();
    // The names the split may write or, for a size split, take away: the movie is none of them. A
    // size split's count is an estimate (its program may write a part more, or several): every
    // number is one of its parts.
    const bool estimate = taken && earlier == Earlier::ReplacedOrRemoved;
    QStringList folders;
    const QStringList found = jobs::existingParts(nameOf, estimate ? jobs::kAllParts : count, &folders, count);
    for (const QString& name : found) {
        if (!jobs::sameFile(name, movie)) continue;
        msg::show(QStringLiteral("The %1 \"%2\" would be written over the selected movie. Please choose another destination.")
                      .arg(what, QFileInfo(name).fileName()));
        return false;
    }
    // A folder at the name of a part the split writes would stop it at its end: said now, those at
    // the names of the parts it surely writes first.
    if (!folders.isEmpty()) {
        QStringList sure;
        if (estimate) jobs::existingParts(nameOf, count, &sure);
        const bool may = estimate && sure.isEmpty();
        if (!sure.isEmpty()) folders = sure;
        msg::show((folders.size() == 1 ? QStringLiteral("The folder %1 has the name of a %2 the split %3. Please choose another destination.")
                                       : QStringLiteral("The folders %1 have the names of %2s the split %3. Please choose another destination."))
                      .arg(quotedNames(folders, kNamesShown), what, may ? QStringLiteral("may write") : QStringLiteral("writes")));
        return false;
    }
    if (found.isEmpty()) return true;
    // The files as the question shows them: a file that takes one of these names while the
    // question is open is not the one the user agrees to lose.
    const jobs::EarlierFiles shown = jobs::identify(found);
    msg::Confirm c;
    const bool one = found.size() == 1;
    c.text = one ? QStringLiteral("A file named \"%1\" already exists.").arg(QFileInfo(found.first()).fileName())
                 : QStringLiteral("%1 files named like the %2s already exist: %3.").arg(found.size()).arg(what, quotedNames(found, kNamesShown));
    if (!estimate)
        c.explanation = one ? QStringLiteral("Splitting replaces it.") : QStringLiteral("Splitting replaces them.");
    else if (one)
        c.explanation = QStringLiteral("Splitting replaces it if it writes that %1 again and otherwise, once it has succeeded, removes it.").arg(what);
    else
        c.explanation = QStringLiteral("Splitting replaces those it writes again and, once it has succeeded, removes the others.");
    c.buttons = {QStringLiteral("Keep"), QStringLiteral("Replace")};
    c.defaultButton = 0;
    c.cancelButton = 0;
    if (msg::confirm(c) != 1) return false;
    if (taken) *taken = shown;
    return true;
}

jobs::StagingPtr stagingIn(const QString& folder)
{
    auto staging = jobs::StagingPtr::create(folder);
    if (staging->valid()) return staging;
    msg::show(jobs::failedSplit(QStringLiteral("The folder for its parts could not be made in \"%1\": %2.").arg(folder, staging->error()), folder));
    return {};
}


} // namespace split
