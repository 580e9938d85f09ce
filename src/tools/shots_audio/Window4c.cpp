/*
 * Builds the interval-screenshot tool: a shots::Run's format buttons, a settings box with an
 * interval field, a slider feeding it and a count field, and labels for the movie's length, whose
 * seconds sit in the hidden TotalField1. The handlers keep interval × count within that total: a
 * new interval recomputes the count, and a count that would overrun is cleared. Generate checks
 * that the movie reads and that both fields hold whole numbers, then passes the interval and count
 * to the Run.
 */
#include "tools/shots_audio/Window4c.h"

#include "tools/shots_audio/ShotsProgress.h"
#include "media/Media.h"
#include "platform/Messages.h"
#include "platform/Text.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <cmath>

namespace {
// Plain functions, because Run's Progress type is a plain function pointer.
jobs::CountProgressWindow* progress4c() { return ProgressBar4C::instance(); }
jobs::CountProgressWindow* existing4c() { return ProgressBar4C::existing(); }

QLabel* label(const QString& text, const char* name, QWidget* parent, QRect r)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(r);
    return l;
}
// Only the whole part is kept, padded to two digits: 5.7 gives "05", 75 gives "75".
QString two(double v) { return QStringLiteral("%1").arg(qint64(v), 2, 10, QLatin1Char('0')); }
} // namespace

Window4c::Window4c() : Tool(shots::toolSpec(QStringLiteral("Window4c"), 340))
{
    QFont f = font();
    f.setPixelSize(12);   // twelve points of the layout, which counts 72 to the inch
    Content->setFont(f);

    GroupBox1 = place(new QGroupBox(QStringLiteral("Graphic formats")), 40, 40, 185, 100);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Shots = new shots::Run(this, progress4c, existing4c);
    Shots->makeFormats(GroupBox1, 60);

    // The settings box; its children use layout coordinates less the box's origin (260, 40).
    GroupBox2 = place(new QGroupBox(QStringLiteral("Settings")), 260, 40, 290, 130);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    const QPoint o(260, 40);
    StaticText1 = label(QStringLiteral("No. of seconds: "), "StaticText1", GroupBox2, QRect(QPoint(285, 75) - o, QSize(120, 22)));
    SecondsField1 = new QLineEdit(GroupBox2);
    SecondsField1->setObjectName(QStringLiteral("SecondsField1"));
    SecondsField1->setGeometry(QRect(QPoint(410, 75) - o, QSize(35, 22)));
    SecondsField1->setAlignment(Qt::AlignCenter);
    // Shows the interval as a clock time, set by SecondsField1_SelChange.
    StaticText3c = label(QString(), "StaticText3c", GroupBox2, QRect(QPoint(455, 75) - o, QSize(85, 22)));
    StaticText3c->setStyleSheet(QStringLiteral("color: #333333"));
    Slider1 = new QSlider(Qt::Horizontal, GroupBox2);
    Slider1->setObjectName(QStringLiteral("Slider1"));
    Slider1->setGeometry(QRect(QPoint(305, 105) - o, QSize(217, 25)));
    Slider1->setRange(0, 100);
    Slider1->setSingleStep(1);
    Slider1->setPageStep(20);
    // Without tracking, valueChanged fires only when the slider is released, so the interval and
    // count update once per drag.
    Slider1->setTracking(false);
    StaticText2 = label(QStringLiteral("No. of screenshots: "), "StaticText2", GroupBox2, QRect(QPoint(285, 130) - o, QSize(120, 22)));
    NumField1 = new QLineEdit(GroupBox2);
    NumField1->setObjectName(QStringLiteral("NumField1"));
    NumField1->setGeometry(QRect(QPoint(410, 130) - o, QSize(35, 22)));
    NumField1->setAlignment(Qt::AlignCenter);
    // Stays disabled until an interval other than empty or "0" is entered.
    NumField1->setEnabled(false);

    StaticText3a = place(new QLabel(QStringLiteral("Total seconds:")), 260, 175, 90, 22);
    StaticText3a->setObjectName(QStringLiteral("StaticText3a"));
    StaticText3b = place(new QLabel(), 350, 175, 100, 22);
    StaticText3b->setObjectName(QStringLiteral("StaticText3b"));
    StaticText3b->setStyleSheet(QStringLiteral("color: #008000"));
    TotalField1 = hiddenField("TotalField1");

    shots::placeDestination(this, 215, 290);

    connect(SecondsField1, &QLineEdit::textChanged, this, [this] { SecondsField1_SelChange(); });
    connect(NumField1, &QLineEdit::textChanged, this, [this] { NumField1_SelChange(); });
    connect(Slider1, &QSlider::valueChanged, this, [this] { Slider1_ValueChanged(); });
}

QString Window4c::timeText(double t)
{
    // Example: 130 gives floor(130 / 60) = 2 minutes and 130 − 120 = 10 seconds, so "00:02:10".
    if (t < 60) return QStringLiteral("00:00:") + two(t);
    const double m = std::floor(t / 60);
    return QStringLiteral("00:") + two(m) + QLatin1Char(':') + two(t - 60 * m);
}

void Window4c::SecondsField1_SelChange()
{
    // The validator admits four digits, so values from 1000 to 9999 can be typed and are then
    // clamped below.
    if (!SecondsField1->validator())
        SecondsField1->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), SecondsField1));
    if (text::Val(SecondsField1->text()) > 999) {
        SecondsField1->setText(QStringLiteral("999"));   // its own change runs the rest
        return;
    }
    const QString s = SecondsField1->text();
    NumField1->setEnabled(!(s.isEmpty() || s == QLatin1String("0")));
    // Example: a total of 600 seconds and an interval of 45 give floor(600 / 45) = 13; setting
    // that text runs NumField1_SelChange, which keeps it because 45 × 13 = 585 is within 600.
    const double interval = text::Val(s);
    // No interval, no count: an interval of 0 would divide by nothing.
    NumField1->setText(interval > 0 ? QString::number(qint64(std::floor(text::Val(TotalField1->text()) / interval)))
                                    : QString());
    StaticText3c->setText(timeText(interval));
}

void Window4c::NumField1_SelChange()
{
    const QString n = NumField1->text();
    // Non-numeric text is cleared; the clearing re-enters this handler with empty text.
    if (!n.isEmpty() && !shots::isNumber(n)) {
        NumField1->setText(QString());
        return;
    }
    // The clamp re-enters the handler, which then tests 999 against the duration.
    if (text::Val(n) > 999) {
        NumField1->setText(QStringLiteral("999"));
        return;
    }
    // A count whose pictures would run past the total is cleared: with 600 seconds, an interval of
    // 45 and a count of 14, 630 exceeds 600, so the field empties.
    if (text::Val(TotalField1->text()) < text::Val(SecondsField1->text()) * text::Val(n)) NumField1->setText(QString());
}

// The slider writes the interval field, whose handler then updates the count and clock label; the
// slider spans only 0 to 100, while the field accepts up to 999.
void Window4c::Slider1_ValueChanged() { SecondsField1->setText(QString::number(Slider1->value())); }

bool Window4c::ownChecks()
{
    // A catalogued movie that can no longer be read gives no length and so no count: say why.
    const QString movie = tools::fileReference(InputField1->text());
    // Only a movie that exists yet gives a negative duration is refused here; an empty or missing
    // reference passes on to generate's own checks.
    if (!movie.isEmpty() && QFileInfo::exists(movie) && media::duration(movie) < 0) {
        msg::show(QStringLiteral("The selected movie cannot be read."), this);
        return false;
    }
    auto unset = [](const QString& t) { return t.isEmpty() || t == QLatin1String("0"); };
    if (unset(NumField1->text())) {
        msg::show(QStringLiteral("Please set the number of movie screenshots to take."), this);
        return false;
    }
    if (unset(SecondsField1->text())) {
        msg::show(QStringLiteral("Please set the number of seconds to indicate the frequence of screenshots."), this);
        return false;
    }
    // Both fields must pass isNumber, after the empty and zero tests.
    if (!shots::isNumber(NumField1->text()) || !shots::isNumber(SecondsField1->text())) {
        msg::show(QStringLiteral("Please enter an integer"), this);
        return false;
    }
    return true;
}

void Window4c::CreateButton1_Action()
{
    shots::Plan plan;
    // random stays false, so picture i is taken at interval × i seconds.
    plan.count = int(text::Val(NumField1->text()));
    plan.interval = text::Val(SecondsField1->text());
    Shots->generate([this] { return ownChecks(); }, plan);
}
