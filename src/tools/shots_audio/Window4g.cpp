/*
 * Builds the MPEG-audio export tool: a four-column track list, a hidden report list and output
 * box, a hidden Audio button and a hidden format field. The Audio button turns the report lines
 * held in OutputListbox1 into track rows and records the first row's format, which saveFilter maps
 * to a file filter. Export checks the movie and destination, picks the track from the list's
 * selected row, refuses codecs other than MPEG audio and AC-3, and starts ffmpeg copying the track
 * into a temporary file beside the destination. Meanwhile Timer1 feeds that file's growing size
 * into the progress window.
 */
#include "tools/shots_audio/Window4g.h"

#include "jobs/Job.h"
#include "tools/shots_audio/ShotsProgress.h"
#include "media/Media.h"
#include "platform/Programs.h"
#include "tools/common/OutputCheck.h"
#include "media/SoundTracks.h"
#include "platform/Messages.h"
#include "platform/Text.h"
#include "tools/shots_audio/TrackList.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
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
    // Timer2 serves Show, leaving Timer1 to this tool, which uses it to poll the exported file's
    // size.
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
    // Placed at x 601, past the 590-wide window, and hidden as well.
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

    // Placed above the content area and hidden.
    AudioButton1 = place(new QPushButton(QStringLiteral("Audio")), 7, -32, 80, 20);
    AudioButton1->setObjectName(QStringLiteral("AudioButton1"));
    AudioButton1->hide();
    FormatField1 = hiddenField("FormatField1");

    // Polls four times a second while the copy runs.
    Timer1->setInterval(250);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Action(); });
    connect(AudioButton1, &QPushButton::clicked, this, [this] { AudioButton1_Action(); });
}

void Window4g::AudioButton1_Action()
{
    // The rows are rebuilt from scratch, so repeated clicks do not stack tracks.
    Listbox1Model->DeleteAllRows();
    QStringList report;
    for (int r = 0; r < OutputListbox1->ListCount(); ++r) report << OutputListbox1->Cell(r, 0);
    const QList<QStringList> found = tracks::trackList(report);
    for (const QStringList& row : found) Listbox1Model->AddRow(row);
    // Takes the first track's Format cell, such as "MPEG Audio" or "AC-3", which saveFilter trims
    // and matches; with no track found, the field keeps its old text.
    if (!found.isEmpty()) FormatField1->setText(found.first().at(1));
}

QString Window4g::saveFilter() const
{
    const QString format = text::trim(FormatField1->text());
    if (format == QLatin1String("MPEG Audio")) return QStringLiteral("audio/mpeg2;audio/mpeg2");
    if (format == QLatin1String("AC-3")) return QStringLiteral("audio/ac3;audio/ac3");
    // Any other format gives no filter.
    return {};
}

int Window4g::chosenTrack(const QList<media::SoundTrack>& tracks) const
{
    // No sound track at all gives -1, which Export reports as such.
    if (tracks.isEmpty()) return -1;
    const QModelIndexList selected = Listbox1->selectionModel() ? Listbox1->selectionModel()->selectedRows() : QModelIndexList();
    // The selected row, else the first row when the list has any, else -1.
    const int row = !selected.isEmpty() ? selected.first().row() : Listbox1Model->ListCount() > 0 ? 0 : -1;
    // An empty list or an out-of-range row falls back to the movie's first sound track.
    if (row < 0 || row >= Listbox1Model->ListCount()) return 0;
    // The row's identifier ends in the track's number in hex: "192 (0xC0)", "189 (0xBD)-128 (0x80)"
    // (a DVD's AC-3 inside its private stream), a transport stream's PID.
    static const QRegularExpression hex(QStringLiteral("0x([0-9A-Fa-f]+)"));
    int id = -1;
    // The last hex number in the cell wins: "189 (0xBD)-128 (0x80)" gives 0x80, or 128, not 0xBD.
    for (auto it = hex.globalMatch(Listbox1Model->Cell(row, 0)); it.hasNext();) id = it.next().captured(1).toInt(nullptr, 16);
    // A cell without any hex number falls back to the first track. Otherwise id 0xC0 (192) is
    // sought first as 192, then as 0x1C0 (448).
    if (id < 0) return 0;
    // FFmpeg numbers a program stream's MPEG audio streams (0xC0 to 0xDF) 0x1C0 to 0x1DF.
    for (const int wanted : {id, 0x100 | id})
        for (int i = 0; i < tracks.size(); ++i)
            if (tracks.at(i).id == wanted) return i;
    // When neither number matches any track, the first sound track is used.
    return 0;
}

QStringList Window4g::copyWords(const QString& ffmpeg, const QString& movie, int track, const QString& codec, const QString& output)
{
    // The track's own packets, as they are: MPEG audio as a raw MPEG audio file (no tag or Xing
    // frame of the MP3 writer's), AC-3 as raw AC-3.
    QStringList format{QStringLiteral("-f"), codec == QLatin1String("ac3") ? QStringLiteral("ac3") : QStringLiteral("mp2")};
    // mp3 replaces the default entirely: the mp3 muxer with no Xing frame and no ID3v2 tag. AC-3
    // is written as raw ac3, and every other codec as mp2.
    if (codec == QLatin1String("mp3"))
        format = QStringList{QStringLiteral("-f"), QStringLiteral("mp3"), QStringLiteral("-write_xing"), QStringLiteral("0"),
                             QStringLiteral("-id3v2_version"), QStringLiteral("0")};
    // track is used as ffmpeg's audio stream index: track 1 gives "-map 0:a:1".
    return QStringList{ffmpeg, QStringLiteral("-nostdin"), QStringLiteral("-i"), movie, QStringLiteral("-map"),
                       QStringLiteral("0:a:%1").arg(track), QStringLiteral("-c:a"), QStringLiteral("copy")}
           + format + QStringList{output};
}

QString Window4g::notMpegAudio(const QString& codec)
{
    static const QStringList mpeg{QStringLiteral("mp1"), QStringLiteral("mp2"), QStringLiteral("mp3"), QStringLiteral("ac3")};
    // MPEG audio layers 1 to 3 and AC-3 pass with an empty message.
    if (mpeg.contains(codec)) return {};
    static const QHash<QString, QString> names{{QStringLiteral("aac"), QStringLiteral("AAC")},
                                               {QStringLiteral("eac3"), QStringLiteral("E-AC-3")},
                                               {QStringLiteral("truehd"), QStringLiteral("TrueHD")},
                                               {QStringLiteral("dts"), QStringLiteral("DTS")}};
    // Any pcm_ codec is named PCM, the listed codecs get their display names, and others are
    // upper-cased, so "opus" reads "OPUS".
    const QString name = codec.startsWith(QLatin1String("pcm_")) ? QStringLiteral("PCM") : names.value(codec, codec.toUpper());
    return QStringLiteral("The movie's sound track is %1, which cannot be saved as MPEG audio.").arg(name);
}

void Window4g::CreateButton1_Action()
{
    QString dest, movie;
    // commonChecks fills dest and movie; when it fails, nothing more is done.
    if (!commonChecks(nullptr, &dest, &movie)) return;
    if (!destinationIsNotMovie(dest, movie)) return;
    if (!tools::soundReadable(media::streams(movie, media::Lengths::Skipped), this)) return;
    // The chosen track (the list's selected row, else its first, else the movie's first sound track),
    // copied as it is: only MPEG audio and AC-3 go into an MPEG audio or AC-3 file.
    const QList<media::SoundTrack> tracks = media::soundTracks(movie);
    const int track = chosenTrack(tracks);
    if (track < 0) return msg::show(QStringLiteral("The selected movie has no sound track."), this);
    // The codec is checked before any file or progress window is touched.
    if (const QString refused = notMpegAudio(tracks.at(track).codec); !refused.isEmpty()) return msg::show(refused, this);
    const QString tmp = jobs::temporaryBeside(dest);
    ProgressBar4G* p = ProgressBar4G::instance();
    p->InputField1->setText(programs::join(copyWords(program(QStringLiteral("ffmpeg")), movie, track, tracks.at(track).codec, tmp)));
    // The raw track is guessed at a tenth of the movie.
    p->DataSize2->setText(QString::number(text::Val(DataSize1->text()) * 0.1, 'g', 15));
    p->expectOutput(tmp, dest, 1);
    // A copy that ends well on a file the drive or a size limit cut short: the track must last as
    // long as the movie's.
    p->setOutputCheck(tools::outputCheck(movie, tmp, tools::Makes::Sound, media::Tracks{-1, track}));
    // Set before the timer starts, so the first tick already polls the new temporary file.
    exFile_ = tmp;
    p->GoButton1->click();
    Timer1->start();
}

void Window4g::Timer1_Action()
{
    const QFileInfo f(exFile_);
    // Before the file appears, or before any export has started, nothing is updated.
    if (exFile_.isEmpty() || !f.exists()) return;
    // A null progress window is skipped; otherwise its DataSize1 gets the file's current size in
    // bytes.
    if (ProgressBar4G* p = ProgressBar4G::existing()) p->DataSize1->setText(QString::number(f.size()));
}
