#include "tools/split/Window4k.h"

#include "tools/split/ProgressBar4K.h"
#include "platform/Messages.h"
#include "platform/Text.h"
#include "tools/split/SplitRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
tools::ToolSpec windowSettings()
{
    return split::toolSettings(QStringLiteral("Window4k"), 315, QStringLiteral("Movie.mov"),
                           QStringLiteral("video/redizovad;video/redizovad"), tools::ToolSpec::ShowKind::File);
}
} // namespace

Window4k::Window4k() : Tool(windowSettings())
{
    DurationField1 = new QLineEdit;
    DurationField1->setObjectName(QStringLiteral("DurationField1"));
    buildSettings(this, DurationField1, QStringLiteral("Segment duration: "), 185, 62, QStringLiteral("seconds"), 255, 60, 20);
    place(oFileText1, 40, 145, 540, 22);
    Duration1 = hiddenField("Duration1");
    CountField1 = hiddenField("CountField1");
    connect(DurationField1, &QLineEdit::textChanged, this, [this] { DurationField1_SelChange(); });
}

void Window4k::DurationField1_SelChange()
{
    const QString field = DurationField1->text();
    const split::Preview p = split::preview(field, clips());
    if (!p.keepCount) CountField1->setText(p.count);
    SplitText->setText(p.sentence);
}

void Window4k::CreateButton1_Action()
{
    QString dest, movie;
    const bool ok = commonChecks(
        [this] {
            // A movie handed in whose time line the movie layer could not read: said as such, before
            // any duration is judged against the 0 seconds it then counts as.
            if (unreadable_ && Duration1->text() == split::durationValue(MoviePlayer1Duration)) {
                msg::show(QStringLiteral("The selected movie cannot be read."), this);
                return false;
            }
            QString why = split::checkDurationSplit(DurationField1->text(), Duration1->text(), SplitText->text());
            // At least two clips, and no more than a whole number of seconds gives.
            if (why.isEmpty() && !(clips() >= 2 && clips() <= double(mostClips())))
                why = QStringLiteral("The duration you have entered is invalid.");
            if (why.isEmpty()) return true;
            msg::show(why, this);
            return false;
        },
        &dest, &movie);
    if (!ok) return;
    // The count the cut takes is the one of the fields as they stand now (a movie handed in after
    // the last edit of the clip length changes it).
    const int count = int(clips());
    CountField1->setText(QString::number(count));
    auto clip = [&](int i) { return tools::clipPath(dest, i); };
    if (!split::confirmPartNames(clip, count, movie, QStringLiteral("clip"), &agreed_, split::Earlier::Replaced)) return;
    // The cut reads the movie, the count, the clip length and the destination from this window.
    ProgressBar4K* k = ProgressBar4K::instance();
    k->GoButton1->click();
}

void Window4k::setMovieFacts(const media::CutFacts& facts)
{
    MoviePlayer1Duration = std::max(0.0, facts.length);
    MoviePlayer1Facts = facts;
    unreadable_ = !(facts.length > 0);
    Duration1->setText(split::durationValue(MoviePlayer1Duration));
}

double Window4k::clips() const
{
    const QString length = Duration1->text();
    const bool handedIn = MoviePlayer1Facts.length >= 0 && length == split::durationValue(MoviePlayer1Duration);
    const double seconds = text::Val(DurationField1->text());
    return media::clipCount(handedIn ? MoviePlayer1Facts : media::lineOfLength(text::Val(length)), seconds);
}

qint64 Window4k::mostClips() const
{
    return qint64(std::clamp(std::ceil(text::Val(Duration1->text())), 0.0, double(std::numeric_limits<int>::max())));
}

tools::ClipRequest Window4k::clipRequest() const
{
    return {InputField1->text(), DurationField1->text(), CountField1->text(), OutField1->text(), agreed_};
}
