#include "tools/shots_audio/Window4g.h"

#include "jobs/Job.h"
#include "tools/shots_audio/ShotsProgress.h"
#include "media/Media.h"
#include "platform/Programs.h"
#include "tools/common/OutputCheck.h"
#include "tools/encode/Readers.h"
#include "platform/Text.h"
#include "tools/shots_audio/TrackList.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTableView>

namespace {
tools::ToolSpec spec4g()
{
    tools::ToolSpec s;
    s.name = QStringLiteral("Window4g");
    s.width = 590;
    s.height = 270;
    s.createCaption = QStringLiteral("Export");
    s.defaultName = QStringLiteral("Audio");
    s.suggestedName = QStringLiteral("Audio");
    s.showTimerIsTimer2 = true;
    s.ownTimer1 = true;
    s.dataSize = true;
    return s;
}
} // namespace

Window4g::Window4g() : Tool(spec4g())
{
    place(InputField1, 132, 0, 390, 22);
    place(CreateButton1, 309, 220, 76, 20);
    place(CancelButton1, 200, 220, 76, 20);
    place(StaticText0, 40, 145, 80, 22);
    place(OutField1, 120, 145, 344, 22);
    place(SetButton1, 474, 145, 76, 22);
    place(OpenButton1, 120, 170, 76, 20);

    OutputListbox1 = new ListModel(1, this);
    OutputListbox1->setObjectName(QStringLiteral("OutputListbox1"));
    OutputField = place(new QPlainTextEdit(), 601, 34, 590, 60);
    OutputField->setObjectName(QStringLiteral("OutputField"));
    OutputField->hide();

    Listbox1Model = new ListModel(4, this);
    Listbox1Model->setObjectName(QStringLiteral("Listbox1Model"));
    Listbox1Model->setHeadings({QStringLiteral("ID"), QStringLiteral("Format"), QStringLiteral(" "), QStringLiteral(" ")});
    for (int c = 0; c < 4; ++c) Listbox1Model->setAlignment(c, Qt::AlignCenter);
    Listbox1 = place(new QTableView(), 40, 34, 510, 80);
    Listbox1->setObjectName(QStringLiteral("Listbox1"));
    Listbox1->setModel(Listbox1Model);
    Listbox1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Listbox1->setSelectionMode(QAbstractItemView::SingleSelection);
    Listbox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Listbox1->verticalHeader()->hide();
    Listbox1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Listbox1->horizontalHeader()->setStretchLastSection(true);
    Listbox1->setShowGrid(false);
    Listbox1->setWordWrap(false);
    Listbox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    for (int c = 0; c < 3; ++c) Listbox1->setColumnWidth(c, 125);

    AudioButton1 = place(new QPushButton(QStringLiteral("Audio")), 7, -32, 80, 20);
    AudioButton1->setObjectName(QStringLiteral("AudioButton1"));
    AudioButton1->hide();
    FormatField1 = hiddenField("FormatField1");

    Timer1->setInterval(250);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Action(); });
    connect(AudioButton1, &QPushButton::clicked, this, [this] { AudioButton1_Action(); });
}

void Window4g::AudioButton1_Action()
{
    Listbox1Model->DeleteAllRows();
    QStringList report;
    for (int r = 0; r < OutputListbox1->ListCount(); ++r) report << OutputListbox1->Cell(r, 0);
    const QList<QStringList> found = tracks::trackList(report);
    for (const QStringList& row : found) Listbox1Model->AddRow(row);
    if (!found.isEmpty()) FormatField1->setText(found.first().at(1));
}

QString Window4g::saveFilter() const
{
    const QString format = text::trim(FormatField1->text());
    if (format == QLatin1String("MPEG Audio")) return QStringLiteral("audio/mpeg2;audio/mpeg2");
    if (format == QLatin1String("AC-3")) return QStringLiteral("audio/ac3;audio/ac3");
    return {};
}

void Window4g::CreateButton1_Action()
{
    QString dest, movie;
    if (!commonChecks(nullptr, &dest, &movie)) return;
    if (!destinationIsNotMovie(dest, movie)) return;
    if (!tools::soundReadable(media::streams(movie, media::Lengths::Skipped), this)) return;
    const QString tmp = jobs::temporaryBeside(dest);
    ProgressBar4G* p = ProgressBar4G::instance();
    // The track as FFmpeg reads it (tools/encode/Readers.h: mplayer's own reader loses a DVD's AC-3).
    p->InputField1->setText(programs::join(QStringList{program(QStringLiteral("mplayer")), QStringLiteral("-dumpaudio"),
                                                       QStringLiteral("-dumpfile"), tmp}
                                           + tools::mplayerSoundSource(movie)));
    // The raw track is guessed at a tenth of the movie.
    p->DataSize2->setText(QString::number(text::Val(DataSize1->text()) * 0.1, 'g', 15));
    p->expectOutput(tmp, dest, 1);
    // mplayer's dump ends well on a file the drive or a size limit cut short: the track must last
    // as long as the movie's.
    p->setOutputCheck(tools::outputCheck(movie, tmp, tools::Makes::Sound));
    exFile_ = tmp;
    p->GoButton1->click();
    Timer1->start();
}

void Window4g::Timer1_Action()
{
    const QFileInfo f(exFile_);
    if (exFile_.isEmpty() || !f.exists()) return;
    if (ProgressBar4G* p = ProgressBar4G::existing()) p->DataSize1->setText(QString::number(f.size()));
}
