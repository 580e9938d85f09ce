/*
 * Builds the xFLV form and turns it into an ffmpeg FLV command. The pop-ups keep the frame rate,
 * sample rate and quantizer bounds in members; words() joins them with the audio bit rate and the
 * deinterlace box. CreateButton1_Action checks the form, the FLV sample rates and the quantizer
 * order, then hands words() to encode::startSizeJob. The temporary path it returns is kept in
 * exFile, which Timer1's polls read for ProgressBar4F.
 */
#include "tools/encode/Window4f.h"

#include "tools/encode/EncodeProgress.h"
#include "platform/Text.h"
#include "tools/encode/EncodeForm.h"
#include "media/ExportShape.h"

namespace {
QStringList quantizerItems()
{
    QStringList items{QStringLiteral("- Choose one -")};
    // Row 0 is the prompt and row q holds quantizer q, so quantizer(row) can simply return the row
    // number.
    for (int q = 1; q <= 31; ++q) items << QString::number(q);
    return items;
}
} // namespace

Window4f::Window4f() : Tool(encode::toolSpec("Window4f", "Movie.flv", "video/flv;video/flv", true))
{
    using namespace encode;
    placeFrame(this);

    GroupBox1 = groupBox(this, "GroupBox1", QStringLiteral("Video settings"), 40, 40, 505, 100);
    PopupMenu1 = popup(GroupBox1, "PopupMenu1", frameRateItems(), 150, 75, 140, 20);
    StaticText3 = label(GroupBox1, "StaticText3", QStringLiteral("Frame rate: "), 70, 75, 70, 22);
    StaticText4 = label(GroupBox1, "StaticText4", QStringLiteral("QMin: "), 320, 75, 45, 22);
    StaticText5 = label(GroupBox1, "StaticText5", QStringLiteral("QMax: "), 320, 100, 45, 22);
    PopupMenuQ1 = popup(GroupBox1, "PopupMenuQ1", quantizerItems(), 370, 75, 122, 20);
    // Both pop-ups share one list, so the same row means the same value in each.
    PopupMenuQ2 = popup(GroupBox1, "PopupMenuQ2", quantizerItems(), 370, 100, 122, 20);
    CheckBox1 = new QCheckBox(QStringLiteral("Deinterlace"), GroupBox1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(QRect(70, 100, 100, 20).translated(-GroupBox1->pos()));

    GroupBox2 = groupBox(this, "GroupBox2", QStringLiteral("Audio settings"), 40, 160, 505, 100);
    PopupMenu2 = popup(GroupBox2, "PopupMenu2", sampleRateItems(), 155, 195, 125, 20);
    StaticText2 = label(GroupBox2, "StaticText2", QStringLiteral("Sample rate: "), 70, 195, 80, 22);
    StaticText6 = label(GroupBox2, "StaticText6", QStringLiteral("Kbps"), 170, 220, 40, 22);
    BitField1 = digitField(GroupBox2, "BitField1", 3, 120, 220, 45, 22);
    StaticText7 = label(GroupBox2, "StaticText7", QStringLiteral("Bitrate: "), 70, 220, 50, 22);

    connect(PopupMenu1, &QComboBox::currentIndexChanged, this, [this] { PopupMenu1_Change(); });
    connect(PopupMenu2, &QComboBox::currentIndexChanged, this, [this] { PopupMenu2_Change(); });
    connect(PopupMenuQ1, &QComboBox::currentIndexChanged, this, [this] { PopupMenuQ1_Change(); });
    connect(PopupMenuQ2, &QComboBox::currentIndexChanged, this, [this] { PopupMenuQ2_Change(); });
    // Timer1 is not declared in this class; each timeout polls the running job's file size.
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Action(); });
}

void Window4f::PopupMenu1_Change() { encode::keep(framerate, encode::frameRate(PopupMenu1->currentIndex())); }

void Window4f::PopupMenu2_Change() { encode::keep(samplerate, encode::sampleRate(PopupMenu2->currentIndex())); }

namespace {
// The quantizer a row gives: "1" to "31"; "" for the prompt.
QString quantizer(int row) { return row >= 1 && row <= 31 ? QString::number(row) : QString(); }
} // namespace

// The prompt row yields an empty string, and that is what keep receives.
void Window4f::PopupMenuQ1_Change() { encode::keep(qmin, quantizer(PopupMenuQ1->currentIndex())); }

void Window4f::PopupMenuQ2_Change() { encode::keep(qmax, quantizer(PopupMenuQ2->currentIndex())); }

// Reads exFile, so it follows the last job that started; before any job has started, exFile is
// empty.
void Window4f::Timer1_Action() { encode::pollSize(ProgressBar4F::existing(), exFile); }

QStringList Window4f::words(const QString& movie, const QString& output) const
{
    // FLV stores no pixel shape: the picture is scaled to square pixels at the shape players show,
    // and turned by our own filters (after the deinterlacing, which works on the stored fields).
    const media::ExportPicture picture = media::exportPicture(movie);
    QStringList filters;
    // yadif goes first, so it works on the fields before the square-pixel scaling and turning.
    if (CheckBox1->isChecked()) filters << QStringLiteral("yadif");
    if (!media::squareFilters(picture).isEmpty()) filters << media::squareFilters(picture);
    QStringList w{program(QStringLiteral("ffmpeg")), QStringLiteral("-nostdin")};
    // The filters are joined into one comma-separated chain; with deinterlacing alone it is just
    // "yadif", and with none it is an empty string.
    w << media::ffmpegInput(movie, picture, filters.join(QLatin1Char(',')), -1, false);
    // No video codec or video bit rate is passed; only the quantizer bounds, the frame rate and
    // the sound settings are set here.
    w << QStringLiteral("-ar") << samplerate << QStringLiteral("-r") << framerate << QStringLiteral("-qmin") << qmin
      << QStringLiteral("-qmax") << qmax << QStringLiteral("-b:a") << BitField1->text() + QLatin1Char('k')
      << QStringLiteral("-f") << QStringLiteral("flv") << output;
    return w;
}

void Window4f::CreateButton1_Action()
{
    using encode::refuse;
    // The checks are handed to commonChecks as a callable, so they run inside its flow, as
    // formChecks() does in Window4e.
    auto formChecks = [this] {
        if (!encode::rateSet(BitField1)) return refuse(this, "Please set an audio bitrate.");
        if (!encode::rateInRange(BitField1, 70, 400)) return refuse(this, "The audio bitrate you have entered is invalid.");
        if (!text::isDigits(BitField1->text())) return refuse(this, "Please enter an integer");
        if (PopupMenu1->currentIndex() == 0) return refuse(this, "Please choose a frame rate.");
        if (PopupMenu2->currentIndex() == 0) return refuse(this, "Please choose an audio sampling rate.");
        if (PopupMenuQ1->currentIndex() == 0) return refuse(this, "Please choose a minimum quantizer value.");
        if (PopupMenuQ2->currentIndex() == 0) return refuse(this, "Please choose a maximum quantizer value.");
        return true;
    };
    QString dest, movie;
    if (!commonChecks(formChecks, &dest, &movie)) return;
    // What ffmpeg's FLV writer takes.
    static const QStringList flvRates{"11025", "22050", "44100", "48000"};
    if (!flvRates.contains(samplerate))
        return void(refuse(this, "FLV sound can be made at 11,025, 22,050, 44,100 or 48,000 Hz only. Please choose one of these "
                                 "sampling rates."));
    // The values are compared as numbers. As text, "9" would rank above "10", but toInt gives 9 ≤
    // 10, which passes.
    if (qmin.toInt() > qmax.toInt())
        return void(refuse(this, "The minimum quantizer value cannot be greater than the maximum quantizer value."));
    const QString tmp = encode::startSizeJob(
        this, [] { return static_cast<jobs::SizeProgressWindow*>(ProgressBar4F::instance()); }, movie, dest, true,
        [&](const QString& output) { return words(movie, output); });
    // An empty result means no job started, so exFile keeps the previous path.
    if (!tmp.isEmpty()) exFile = tmp;
}
