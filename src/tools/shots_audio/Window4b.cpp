/*
 * Builds the random-screenshot tool: a settings box holding a shots::Run's format buttons and a
 * count field, then the destination row. Generate reads the count into a random plan and hands it,
 * with the tool's own checks, to the Run, which runs those checks and fills in the movie, folder
 * and format before starting the worker.
 */
#include "tools/shots_audio/Window4b.h"

#include "tools/shots_audio/ShotsProgress.h"
#include "platform/Messages.h"
#include "platform/Text.h"

#include <QGroupBox>
#include <QLabel>
#include <QRegularExpressionValidator>

namespace {
// Plain functions, because Run's Progress type is a plain function pointer and cannot hold a
// capturing lambda.
jobs::CountProgressWindow* progress4b() { return ProgressBar4B::instance(); }
jobs::CountProgressWindow* existing4b() { return ProgressBar4B::existing(); }
} // namespace

Window4b::Window4b() : Tool(shots::toolSpec(QStringLiteral("Window4b"), 295))
{
    GroupBox1 = place(new QGroupBox(QStringLiteral("Settings")), 40, 40, 510, 100);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Shots = new shots::Run(this, progress4b, existing4b);
    Shots->makeFormats(GroupBox1, 80);
    StaticText1 = new QLabel(QStringLiteral("Number of screenshots"), GroupBox1);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    // Positions are layout places less the box's origin (40, 40).
    StaticText1->setGeometry(250 - 40, 75 - 40, 160, 20);
    NumField1 = new QLineEdit(GroupBox1);
    NumField1->setObjectName(QStringLiteral("NumField1"));
    NumField1->setGeometry(250 - 40, 100 - 40, 35, 22);
    NumField1->setAlignment(Qt::AlignCenter);
    connect(NumField1, &QLineEdit::textChanged, this, [this] { NumField1_SelChange(); });

    shots::placeDestination(this, 175, 250);
}

void Window4b::NumField1_SelChange()
{
    // At most three digits, and never more than 999.
    if (!NumField1->validator())
        NumField1->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,3}")), NumField1));
    if (text::Val(NumField1->text()) > 999) NumField1->setText(QStringLiteral("999"));
}

bool Window4b::ownChecks()
{
    const QString n = NumField1->text();
    // Empty and "0" get the count message before the integer test runs.
    if (n.isEmpty() || n == QLatin1String("0")) {
        msg::show(QStringLiteral("Please set the number of random movie screenshots to take."), this);
        return false;
    }
    if (!shots::isNumber(n)) {
        msg::show(QStringLiteral("Please enter an integer"), this);
        return false;
    }
    return true;
}

void Window4b::CreateButton1_Action()
{
    shots::Plan plan;
    // The count is read before any check; generate runs ownChecks before the worker starts, so a
    // refused count never reaches it.
    plan.count = int(text::Val(NumField1->text()));
    plan.random = true;
    Shots->generate([this] { return ownChecks(); }, plan);
}
