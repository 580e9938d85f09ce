/*
 * Builds the xAVI form and turns it into an ffmpeg command that runs as a job. The constructor
 * lays out a video group and an audio group and wires each control to a handler. Those handlers
 * write video, mp3Mode, framerate and samplerate, and words() reads these together with the two
 * bit-rate fields. CreateButton1_Action runs the form checks through commonChecks, refuses sound
 * that cannot be made, and probes the movie's streams. It then starts the job on a temporary file
 * beside the destination, with ProgressBar4E following it.
 */
#include "tools/encode/Window4e.h"

#include "jobs/Job.h"
#include "tools/encode/EncodeProgress.h"
#include "platform/Messages.h"
#include "platform/Text.h"
#include "media/Media.h"
#include "media/ExportShape.h"
#include "tools/common/OutputCheck.h"
#include "tools/encode/AviSource.h"
#include "tools/encode/EncodeForm.h"

Window4e::Window4e() : Tool(encode::toolSpec("Window4e", "Movie.avi", "video/avi;video/avi", false))
{
    using namespace encode;
    placeFrame(this);

    GroupBox1 = groupBox(this, "GroupBox1", QStringLiteral("Video settings"), 40, 40, 505, 100);
    const char* const videoNames[3] = {"FFmpeg", "Xvid", "H.264"};
    // Places are given in window coordinates. Translating by the group box's position makes them
    // relative to the box, which is the buttons' parent.
    const QRect videoPlaces[3] = {{70, 75, 70, 20}, {70, 100, 70, 20}, {155, 75, 60, 20}};
    group1_ = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(QString::fromLatin1(videoNames[i]), GroupBox1);
        r->setObjectName(QStringLiteral("RadioButton1"));
        r->setProperty("Index", i);
        r->setGeometry(videoPlaces[i].translated(-GroupBox1->pos()));
        // Group ids equal the array index, so idClicked hands 0, 1 or 2 straight to
        // RadioButton1_Action.
        group1_->addButton(r, i);
        RadioButton1[i] = r;
    }
    RadioButton1[0]->setToolTip(QStringLiteral("Fast-encoding"));
    RadioButton1[1]->setToolTip(QStringLiteral("Xvid produces a good quality movie.  A side effect is that it'll take 2 to 3 "
                                               "times longer than FFmpeg to encode video."));
    // With H.264 disabled, a click can only bring id 0 or 1, so video only ever becomes Mpeg4 or
    // Xvid.
    RadioButton1[2]->setEnabled(false);
    PopupMenu1 = popup(GroupBox1, "PopupMenu1", frameRateItems(), 350, 75, 140, 20);
    StaticText3 = label(GroupBox1, "StaticText3", QStringLiteral("Frame rate: "), 270, 75, 70, 22);
    StaticText4 = label(GroupBox1, "StaticText4", QStringLiteral("Bitrate: "), 270, 100, 80, 22);
    BitField1 = digitField(GroupBox1, "BitField1", 4, 350, 100, 45, 22);
    StaticText5 = label(GroupBox1, "StaticText5", QStringLiteral("Kbps"), 400, 100, 40, 22);

    GroupBox2 = groupBox(this, "GroupBox2", QStringLiteral("Audio settings"), 40, 160, 505, 100);
    PopupMenu2 = popup(GroupBox2, "PopupMenu2", sampleRateItems(), 375, 220, 125, 20);
    StaticText2 = label(GroupBox2, "StaticText2", QStringLiteral("Sample rate: "), 290, 220, 80, 22);
    BitField2 = digitField(GroupBox2, "BitField2", 3, 340, 195, 45, 22);
    StaticText1 = label(GroupBox2, "StaticText1", QStringLiteral("Bitrate: "), 290, 195, 50, 22);
    StaticText6 = label(GroupBox2, "StaticText6", QStringLiteral("Kbps"), 390, 195, 40, 22);
    group2_ = new QButtonGroup(this);
    const char* const audioNames[2] = {"MP3", "AAC"};
    const QRect audioPlaces[2] = {{70, 195, 70, 20}, {70, 220, 70, 20}};
    // Only the creation order is reversed, and Qt's default tab order follows it. The ids and the
    // RadioButton2 slots still follow audioNames: 0 is MP3 and 1 is AAC.
    for (int i = 1; i >= 0; --i) {   // AAC is made first, as the layout has it
        auto* r = new QRadioButton(QString::fromLatin1(audioNames[i]), GroupBox2);
        r->setObjectName(QStringLiteral("RadioButton2"));
        r->setProperty("Index", i);
        r->setGeometry(audioPlaces[i].translated(-GroupBox2->pos()));
        group2_->addButton(r, i);
        RadioButton2[i] = r;
    }
    RadioButton2[0]->setToolTip(QStringLiteral("LAME"));
    PopupMenu3 = popup(GroupBox2, "PopupMenu3", {"- Mode -", "Average bitrate", "Constant bitrate"}, 145, 195, 100, 20);
    // The mode pop-up stays disabled until RadioButton2_Action finds MP3 checked.
    PopupMenu3->setEnabled(false);

    // idClicked comes from clicks, not from setChecked, so code that checks a button itself leaves
    // video and the pop-ups' enabling as they were.
    connect(group1_, &QButtonGroup::idClicked, this, [this](int i) { RadioButton1_Action(i); });
    connect(group2_, &QButtonGroup::idClicked, this, [this](int i) { RadioButton2_Action(i); });
    connect(PopupMenu1, &QComboBox::currentIndexChanged, this, [this] { PopupMenu1_Change(); });
    connect(PopupMenu2, &QComboBox::currentIndexChanged, this, [this] { PopupMenu2_Change(); });
    connect(PopupMenu3, &QComboBox::currentIndexChanged, this, [this] { PopupMenu3_Change(); });
}

// Any other index, and no click at all, leaves video as it was; words() then falls back to Mpeg4
// when video is empty.
void Window4e::RadioButton1_Action(int index)
{
    if (index == 0) video = tools::AviVideo::Mpeg4;
    if (index == 1) video = tools::AviVideo::Xvid;
}

// The id is ignored and the state is read from the buttons. MP3 takes the mode pop-up and disables
// the sample-rate pop-up, because its rate follows the source through tools::mp3Rate; AAC does the
// reverse.
void Window4e::RadioButton2_Action(int)
{
    if (RadioButton2[0]->isChecked()) {
        PopupMenu3->setEnabled(true);
        PopupMenu2->setEnabled(false);
    } else if (RadioButton2[1]->isChecked()) {
        PopupMenu3->setEnabled(false);
        PopupMenu2->setEnabled(true);
    }
}

void Window4e::PopupMenu1_Change() { encode::keep(framerate, encode::frameRate(PopupMenu1->currentIndex())); }

void Window4e::PopupMenu2_Change() { encode::keep(samplerate, encode::sampleRate(PopupMenu2->currentIndex())); }

void Window4e::PopupMenu3_Change()
{
    // The prompt row gives None, which is not stored. For example, row 2 sets Constant, and a
    // later move to row 0 leaves Constant in place.
    if (const tools::Mp3Mode m = tools::mp3Mode(PopupMenu3->currentIndex()); m != tools::Mp3Mode::None) mp3Mode = m;
}

// Stops at the first failing test and hands its text to refuse, so a form with several faults
// names only one of them.
bool Window4e::formChecks()
{
    using encode::refuse;
    if (!encode::rateSet(BitField1)) return refuse(this, "Please set a video bitrate.");
    // Video is held to 300–5000 kbps and audio to 70–400 kbps. For example, 250 fails here;
    // whether the bounds themselves pass is up to rateInRange.
    if (!encode::rateInRange(BitField1, 300, 5000)) return refuse(this, "The video bitrate you have entered is invalid.");
    if (!encode::rateSet(BitField2)) return refuse(this, "Please set an audio bitrate.");
    if (!encode::rateInRange(BitField2, 70, 400)) return refuse(this, "The audio bitrate you have entered is invalid.");
    if (!text::isDigits(BitField1->text())) return refuse(this, "Pelase enter an integer");
    if (!text::isDigits(BitField2->text())) return refuse(this, "Please enter an integer");
    if (!RadioButton1[0]->isChecked() && !RadioButton1[1]->isChecked()) return refuse(this, "Please select a video encoder.");
    if (!RadioButton2[0]->isChecked() && !RadioButton2[1]->isChecked()) return refuse(this, "Please select an audio encoder.");
    if (PopupMenu1->currentIndex() == 0) return refuse(this, "Please choose a frame rate.");
    // A sample rate is demanded only for AAC and a mode only for MP3, matching which pop-up
    // RadioButton2_Action enables.
    if (RadioButton2[1]->isChecked() && PopupMenu2->currentIndex() == 0)
        return refuse(this, "Please choose an audio sampling rate.");
    if (RadioButton2[0]->isChecked() && PopupMenu3->currentIndex() == 0)
        return refuse(this, "Please choose an audio encoding mode.");
    return true;
}

QStringList Window4e::words(const QString& movie, const QString& output, int sourceRate) const
{
    // ffmpeg reads the movie (tools/encode/AviSource.h) and makes the AVI with the window's codec:
    // FFmpeg's MPEG-4 or Xvid, at the chosen frame rate; the picture is turned upright by our own filters, its pixels keeping their shape, which the
    // MPEG-4 picture header stores.
    const tools::AviVideo codec = video.value_or(tools::AviVideo::Mpeg4);
    const media::ExportPicture picture = media::exportPicture(movie);
    QStringList w{program(QStringLiteral("ffmpeg")), QStringLiteral("-nostdin")};
    // formChecks has already required one audio button, so anything other than MP3 here is AAC.
    const tools::AviSound sound = RadioButton2[0]->isChecked() ? tools::AviSound::Mp3 : tools::AviSound::Aac;
    // lead.pictures goes into the source words and lead.silence into the sound words, so both
    // tracks get the lead that aviLead derives from the same inputs.
    const tools::AviLead lead = tools::aviLead(sound, samplerate, sourceRate, framerate);
    // The order matters, because ffmpeg applies options to the file that follows them: first the
    // input words, then the codec words, then -f avi and the output.
    w << tools::aviSource(movie, media::keptShapeFilters(picture), framerate, lead.pictures, tools::aviClock(movie));
    w << tools::aviVideoWords(codec, BitField1->text(), framerate);
    w << tools::aviSoundWords(sound, mp3Mode, BitField2->text(), samplerate, sourceRate, lead.silence);
    w << QStringLiteral("-f") << QStringLiteral("avi") << output;
    return w;
}

void Window4e::CreateButton1_Action()
{
    QString dest, movie;
    // commonChecks runs formChecks and fills dest and movie; nothing after this line runs unless
    // it succeeds.
    if (!commonChecks([this] { return formChecks(); }, &dest, &movie)) return;
    const bool aac = RadioButton2[1]->isChecked();
    // samplerate is the kept text, and an empty one reads as 0 and passes. For example, 192000 is
    // refused, while 96000 passes.
    if (aac && samplerate.toInt() > 96000)
        return void(encode::refuse(this, "AAC sound can be made at 96,000 Hz at most. Please choose a lower sampling rate."));
    // An empty result means ffmpeg was not found, so the work stops before the movie is probed.
    if (encode::programOrMessage(QStringLiteral("ffmpeg"), this).isEmpty()) return;
    if (!destinationIsNotMovie(dest, movie)) return;
    // Lengths are skipped and only aviTracks are asked for; hasPictures then stops the work when
    // the facts hold no picture stream.
    const media::Facts facts = media::streams(movie, media::Lengths::Skipped, nullptr, tools::aviTracks);
    if (!tools::hasPictures(facts, this)) return;
    const tools::AviSound sound = aac ? tools::AviSound::Aac : tools::AviSound::Mp3;
    // A non-empty text means this codec, mode, bit rate, rate and channel count cannot be made;
    // the text is shown and nothing starts.
    const QString unmade =
        tools::aviSoundRefusal(sound, mp3Mode, BitField2->text().toInt(), samplerate.toInt(), tools::aviSoundChannels(movie));
    if (!unmade.isEmpty()) return msg::show(unmade, this);

    const QString tmp = jobs::temporaryBeside(dest);
    // aviSoundRate(facts) supplies words()' sourceRate. The job writes tmp and is given dest,
    // movie and aviTracks as well.
    encode::startJob(ProgressBar4E::instance(), words(movie, tmp, tools::aviSoundRate(facts)), tmp, dest, movie, tools::aviTracks);
}
