/*
 * Builds the xWMV form and turns it into an ffmpeg command that writes wmv2 video and wmav2 sound
 * into an ASF container. The pop-ups keep the frame rate and sample rate in members.
 * CreateButton1_Action checks the bit rates and choices and caps the sample rate at 48 kHz. It
 * then starts a job through encode::startSizeJob, whose temporary path goes to exFile for Timer1's
 * polls into ProgressBar4H.
 */
#include "tools/encode/Window4h.h"

#include "tools/encode/EncodeProgress.h"
#include "platform/Text.h"
#include "tools/encode/EncodeForm.h"
#include "media/ExportShape.h"

Window4h::Window4h() : Tool(encode::toolSpec("Window4h", "Movie.wmv", "video/x-ms-wmv;video/x-ms-wvx", true))
{
    using namespace encode;
    placeFrame(this);

    GroupBox1 = groupBox(this, "GroupBox1", QStringLiteral("Video settings"), 40, 40, 505, 100);
    StaticText3 = label(GroupBox1, "StaticText3", QStringLiteral("Frame rate: "), 70, 75, 70, 22);
    PopupMenu1 = popup(GroupBox1, "PopupMenu1", frameRateItems(), 150, 75, 140, 20);
    StaticText4 = label(GroupBox1, "StaticText4", QStringLiteral("Bitrate: "), 320, 75, 50, 22);
    BitField1 = digitField(GroupBox1, "BitField1", 4, 370, 75, 50, 22);
    StaticText8 = label(GroupBox1, "StaticText8", QStringLiteral("Kbps"), 425, 75, 40, 22);

    GroupBox2 = groupBox(this, "GroupBox2", QStringLiteral("Audio settings"), 40, 160, 505, 100);
    StaticText2 = label(GroupBox2, "StaticText2", QStringLiteral("Sample rate: "), 70, 195, 80, 22);
    PopupMenu2 = popup(GroupBox2, "PopupMenu2", sampleRateItems(), 155, 195, 125, 20);
    StaticText7 = label(GroupBox2, "StaticText7", QStringLiteral("Bitrate: "), 70, 220, 50, 22);
    BitField2 = digitField(GroupBox2, "BitField2", 3, 120, 220, 45, 22);
    StaticText6 = label(GroupBox2, "StaticText6", QStringLiteral("Kbps"), 170, 220, 40, 22);

    connect(PopupMenu1, &QComboBox::currentIndexChanged, this, [this] { PopupMenu1_Change(); });
    connect(PopupMenu2, &QComboBox::currentIndexChanged, this, [this] { PopupMenu2_Change(); });
    // Timer1 is not declared here; its timeouts drive the size polls of the running job.
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Action(); });
}

void Window4h::PopupMenu1_Change() { encode::keep(framerate, encode::frameRate(PopupMenu1->currentIndex())); }

void Window4h::PopupMenu2_Change() { encode::keep(samplerate, encode::sampleRate(PopupMenu2->currentIndex())); }

// Reads exFile, the temporary of the last job started; it stays empty until a job has started.
void Window4h::Timer1_Action() { encode::pollSize(ProgressBar4H::existing(), exFile); }

QStringList Window4h::words(const QString& movie, const QString& output) const
{
    // The picture turned by our own filters; its pixels keep their shape, which ASF stores.
    const media::ExportPicture picture = media::exportPicture(movie);
    // The input words come first, then the encoding options, then -f asf and the output. The
    // bit-rate fields get a k suffix, so "800" becomes "800k", and -ac 2 asks for two sound
    // channels whatever the source has.
    return QStringList{program(QStringLiteral("ffmpeg")), QStringLiteral("-nostdin")}
           + media::ffmpegInput(movie, picture, media::keptShapeFilters(picture), -1, false)
           + QStringList{QStringLiteral("-b:v"), BitField1->text() + QLatin1Char('k'), QStringLiteral("-r"), framerate,
            QStringLiteral("-vcodec"), QStringLiteral("wmv2"), QStringLiteral("-ar"), samplerate,
            QStringLiteral("-acodec"), QStringLiteral("wmav2"), QStringLiteral("-b:a"), BitField2->text() + QLatin1Char('k'),
            QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-f"), QStringLiteral("asf"), output};
}

void Window4h::CreateButton1_Action()
{
    using encode::refuse;
    auto formChecks = [this] {
        if (!encode::rateSet(BitField1)) return refuse(this, "Please set a video bitrate.");
        // The video range stops at 4000 kbps, although the field takes four digits; 4500, for
        // example, is refused.
        if (!encode::rateInRange(BitField1, 300, 4000)) return refuse(this, "The video bitrate you have entered is invalid.");
        if (!encode::rateSet(BitField2)) return refuse(this, "Please set an audio bitrate.");
        if (!encode::rateInRange(BitField2, 70, 400)) return refuse(this, "The audio bitrate you have entered is invalid.");
        if (!text::isDigits(BitField1->text())) return refuse(this, "Please enter an integer");
        if (!text::isDigits(BitField2->text())) return refuse(this, "Please enter an integer");
        if (PopupMenu1->currentIndex() == 0) return refuse(this, "Please choose a frame rate.");
        if (PopupMenu2->currentIndex() == 0) return refuse(this, "Please choose an audio sampling rate.");
        return true;
    };
    QString dest, movie;
    if (!commonChecks(formChecks, &dest, &movie)) return;
    // Checked after commonChecks has filled samplerate; for example, 96000 is refused and 48000
    // passes.
    if (samplerate.toInt() > 48000)
        return void(refuse(this, "WMV sound can be made at 48,000 Hz at most. Please choose a lower sampling rate."));
    const QString tmp = encode::startSizeJob(
        this, [] { return static_cast<jobs::SizeProgressWindow*>(ProgressBar4H::instance()); }, movie, dest, false,
        [&](const QString& output) { return words(movie, output); });
    // An empty result means no job started, so exFile keeps the previous path for the poll.
    if (!tmp.isEmpty()) exFile = tmp;
}
