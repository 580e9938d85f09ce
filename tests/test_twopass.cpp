// The two-pass Xvid export: its command lines, checks and fields, and real exports with Debian's
// ffmpeg (libxvid's two passes), the rate it lands on, and the preview in mplayer.
#include "core/WindowP.h"
#include "tools/launch/HandOffs.h"
#include "tools/twopass/TwoPassProgress.h"
#include "media/Media.h"
#include "platform/Programs.h"
#include "support/ExportShapes.h"
#include "support/TestSupport.h"
#include "tools/twopass/TwoPass.h"
#include "tools/twopass/Window4i.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace testsupport;
using twopass::Audio;
using twopass::Form;
using twopass::Rate;

void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']'; }

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new StartedProgram);

// A form that passes every check: MP3 abr 128 at 25 fps, bit rate 1000.
Form goodForm()
{
    Form f;
    f.audio = Audio::Mp3;
    f.rate = Rate::Bitrate;
    f.bitrate = "1000";
    f.dataSize = "700";
    f.crop[0] = "640";
    f.crop[1] = "352";
    f.resize[0] = "512";
    f.resize[1] = "288";
    f.adjust[0] = "1.0";
    f.adjust[1] = "1.2";
    f.adjust[2] = "-.1";
    f.adjust[3] = "1.5";
    f.audioBitrate = "128";
    f.fpsIndex = 3;
    f.fps = "25";
    f.modeIndex = 1;
    f.mp3Mode = tools::Mp3Mode::Average;
    f.sampleIndex = 8;
    f.samplerate = "44100";
    return f;
}

const QString kMovie = QStringLiteral("/m/a b'$(touch canary).avi");
const QString kOut = QStringLiteral("/o/x y/.vistrelle_job_abc.avi");

TEST(TwoPassLines, SixteenVariants)
{
    struct Row { Audio audio; Rate rate; bool s, v; QString target, filter; };
    // The crop and scale, then the eq, then the output's pixel shape: the cropped part's shape
    // (square pixels where the movie cannot be read), whatever the scale's.
    const QString S = "crop=640:352,scale=512:288", V = "eq=gamma=1.0:contrast=1.2:brightness=-.1:saturation=1.5", D = "setsar=45/44";
    const Row rows[16] = {
        {Audio::Mp3, Rate::Bitrate, true, true, "1000k", S + "," + V + "," + D},
        {Audio::Mp3, Rate::Bitrate, true, false, "1000k", S + "," + D},
        {Audio::Mp3, Rate::Bitrate, false, true, "1000k", V},
        {Audio::Mp3, Rate::Bitrate, false, false, "1000k", ""},
        {Audio::Mp3, Rate::DataSize, true, true, "56000k", S + "," + V + "," + D},   // 700 MB over 100 s
        {Audio::Mp3, Rate::DataSize, true, false, "56000k", S + "," + D},
        {Audio::Mp3, Rate::DataSize, false, true, "56000k", V},
        {Audio::Mp3, Rate::DataSize, false, false, "56000k", ""},
        {Audio::Aac, Rate::Bitrate, true, true, "1000k", S + "," + V + "," + D},
        {Audio::Aac, Rate::Bitrate, true, false, "1000k", S + "," + D},
        {Audio::Aac, Rate::Bitrate, false, true, "1000k", V},
        {Audio::Aac, Rate::Bitrate, false, false, "1000k", ""},
        {Audio::Aac, Rate::DataSize, true, true, "56000k", S + "," + V + "," + D},
        {Audio::Aac, Rate::DataSize, true, false, "56000k", S + "," + D},
        {Audio::Aac, Rate::DataSize, false, true, "56000k", V},
        {Audio::Aac, Rate::DataSize, false, false, "56000k", ""},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(++n);
        Form f = goodForm();
        f.audio = r.audio;
        f.rate = r.rate;
        f.size = r.s;
        f.visual = r.v;
        const twopass::Lines l = twopass::buildLines(f, "/bin/enc", kMovie, kOut, 100);
        // Both passes read the movie and make the same pictures; the second adds the sound.
        // The first picture shown once more while the sound's priming plays (LAME's 1,105 samples at
        // 44.1 kHz where the movie's rate is unknown, AAC's 1,024), in both passes.
        const QString grid = QStringLiteral("fps=25:start_time=0,tpad=start=1:start_mode=clone");
        const QStringList vf{"-vf", r.filter.isEmpty() ? grid : grid + "," + r.filter};
        const QStringList head{"/bin/enc", "-nostdin", "-y", "-nostats", "-progress", "pipe:1", "-noautorotate", "-i", kMovie};
        const QStringList video{"-c:v", "libxvid", "-b:v", r.target, "-fps_mode:v", "passthrough", "-g", "250", "-vtag", "XVID"};
        // Every sample of the movie's sound, after the priming and the silence to the slot's end.
        const QStringList audio =
            r.audio == Audio::Mp3 ? QStringList{"-af", "aresample=first_pts=0,adelay=delays=14.943:all=1", "-avoid_negative_ts", "disabled",
                                                "-c:a", "libmp3lame", "-b:a", "128k", "-abr", "1"}
                                  : QStringList{"-af", "aresample=first_pts=0,adelay=delays=16.780:all=1", "-avoid_negative_ts", "disabled",
                                                "-c:a", "aac", "-b:a", "128k", "-ar", "44100"};
        EXPECT_EQ(l.pass1, (head + QStringList{"-map", "0:V:0"} + vf + video + QStringList{"-pass", "1", "-an", "-f", "avi", "/dev/null"}));
        EXPECT_EQ(l.pass2, (head + QStringList{"-map", "0:V:0", "-map", "0:a:0?"} + vf + video
                            + QStringList{"-pass", "2"} + audio + QStringList{"-f", "avi", kOut}));
        EXPECT_EQ(l.statsFile, "ffmpeg2pass-0.log");
    }
    // A movie without sound: no wait in either pass.
    {
        const twopass::Lines l = twopass::buildLines(goodForm(), "/bin/enc", kMovie, kOut, 100, -1);
        EXPECT_TRUE(l.pass1.contains("fps=25:start_time=0"));
        EXPECT_TRUE(l.pass2.contains("fps=25:start_time=0"));
        EXPECT_TRUE(l.pass2.contains("aresample=first_pts=0"));
    }
    // Constant bit rate, texts as typed, each in its own argument.
    Form f = goodForm();
    f.mp3Mode = tools::Mp3Mode::Constant;
    f.crop[0] = "0640";
    f.size = true;
    const twopass::Lines l = twopass::buildLines(f, "/bin/enc", "/m/clip.MKV", kOut, 0);
    EXPECT_TRUE(l.pass2.contains("libmp3lame"));
    EXPECT_FALSE(l.pass2.contains("-abr"));
    EXPECT_TRUE(l.pass2.contains("fps=25:start_time=0,tpad=start=1:start_mode=clone,crop=0640:352,scale=512:288,setsar=45/44"));
    // The preview: -nosound, the same pictures in mplayer's filters, the movie last.
    EXPECT_EQ(twopass::previewArguments(f, kMovie),
              (QStringList{"-nosound", "-vf", "crop=0640:352,scale=512:288,dsize=524:288", "-demuxer", "lavf", kMovie}));
    f.size = false;
    EXPECT_EQ(twopass::previewArguments(f, kMovie), (QStringList{"-nosound", "-demuxer", "lavf", kMovie}));
}

// Between the passes, the P pictures that measured next to nothing (a picture repeated at a frame
// rate above the movie's) are recorded as measured at quantizer 31; every other line stays as it was.
TEST(TwoPassStats, StillPicturesAreWeighedAtTheCoarsestQuantizer)
{
    const QByteArray head = "# ffmpeg 2-pass log file, using xvid codec\n# Do not modify. libxvidcore version: 1.3.7\n\n"
                            "i 2 300 0 0 12664 1231\n";
    struct Row { QByteArray pass1, pass2; int stills; };
    const Row rows[] = {
        // 50 fps from 25: every other picture repeats the one before.
        {head + "p 2 0 12 288 65 57\np 2 0 87 213 6294 193\np 2 0 41 259 198 91\np 2 0 87 213 8832 227\n",
         head + "p 31 0 12 288 65 57\np 2 0 87 213 6294 193\np 31 0 41 259 198 91\np 2 0 87 213 8832 227\n", 2},
        // A still scene (five pictures in a row) stays as measured; a repeat on its own is settled.
        {head + "p 2 0 12 288 65 57\np 2 0 87 213 6294 193\n" + QByteArray("p 2 0 0 300 60 57\n").repeated(5) + "p 2 0 87 213 8832 227\n",
         head + "p 31 0 12 288 65 57\np 2 0 87 213 6294 193\n" + QByteArray("p 2 0 0 300 60 57\n").repeated(5) + "p 2 0 87 213 8832 227\n", 1},
        // Every picture new: nothing changes.
        {head + "p 2 0 87 213 6294 193\np 2 0 85 215 4020 180\np 2 0 87 213 8832 227\n",
         head + "p 2 0 87 213 6294 193\np 2 0 85 215 4020 180\np 2 0 87 213 8832 227\n", 0},
        {"", "", 0},
    };
    for (const Row& r : rows) {
        int stills = -1;
        EXPECT_EQ(twopass::stillPicturesCoarse(r.pass1, &stills), r.pass2);
        EXPECT_EQ(stills, r.stills);
    }
}

TEST(TwoPassChecks, FirstRefusalInOrder)
{
    struct Row { const char* what; std::function<void(Form&)> change; QString message; };
    const std::vector<Row> rows = {
        {"good", [](Form&) {}, ""},
        {"bitrate text", [](Form& f) { f.bitrate = "1k"; f.audioBitrate = "x"; }, "Please enter an integer for video bitrate"},
        {"bitrate empty is not a number", [](Form& f) { f.bitrate = ""; }, "Please enter an integer for video bitrate"},
        {"data size text", [](Form& f) { f.rate = Rate::DataSize; f.dataSize = "a"; }, "Please enter an integer for data size"},
        {"data size ignores BitField1", [](Form& f) { f.rate = Rate::DataSize; f.bitrate = "zz"; }, ""},
        {"crop", [](Form& f) { f.size = true; f.crop[1] = ""; }, "Please enter an integer for crop size"},
        {"crop off", [](Form& f) { f.crop[1] = ""; f.resize[0] = "q"; }, ""},
        {"width", [](Form& f) { f.size = true; f.resize[0] = "q"; }, "Please enter an integer for rescaled width"},
        {"height", [](Form& f) { f.size = true; f.resize[1] = "q"; }, "Please enter an integer for rescaled height"},
        {"adjust", [](Form& f) { f.visual = true; f.adjust[3] = ""; }, "Please enter an integer"},
        {"audio bitrate text", [](Form& f) { f.audioBitrate = ""; f.audio = Audio::None; }, "Please enter an integer for audio bitrate"},
        {"no target", [](Form& f) { f.rate = Rate::None; f.audio = Audio::None; }, "Please choose a target bitrate or a target data size."},
        {"299", [](Form& f) { f.bitrate = "299"; }, "The video bitrate you have entered is invalid."},
        {"300", [](Form& f) { f.bitrate = "300"; }, ""},
        {"5000", [](Form& f) { f.bitrate = "5000"; }, ""},
        {"5001", [](Form& f) { f.bitrate = "5001"; }, "The video bitrate you have entered is invalid."},
        {"9 MB", [](Form& f) { f.rate = Rate::DataSize; f.dataSize = "9"; }, "The data size you have entered is invalid."},
        {"10 MB", [](Form& f) { f.rate = Rate::DataSize; f.dataSize = "10"; }, ""},
        {"10001 MB", [](Form& f) { f.rate = Rate::DataSize; f.dataSize = "10001"; }, "The data size you have entered is invalid."},
        {"audio 0", [](Form& f) { f.audioBitrate = "0"; }, "Please set an audio bitrate."},
        {"audio 00", [](Form& f) { f.audioBitrate = "00"; }, "The audio bitrate you have entered is invalid."},
        {"audio 69", [](Form& f) { f.audioBitrate = "69"; }, "The audio bitrate you have entered is invalid."},
        {"audio 70", [](Form& f) { f.audioBitrate = "70"; }, ""},
        {"audio 401", [](Form& f) { f.audioBitrate = "401"; }, "The audio bitrate you have entered is invalid."},
        {"no encoder", [](Form& f) { f.audio = Audio::None; f.fpsIndex = 0; }, "Please select an audio encoder."},
        {"no fps", [](Form& f) { f.fpsIndex = 0; f.modeIndex = 0; }, "Please choose a frame rate."},
        {"no mode", [](Form& f) { f.modeIndex = 0; f.sampleIndex = 0; }, "Please choose an audio encoding mode."},
        {"AAC needs no mode", [](Form& f) { f.audio = Audio::Aac; f.modeIndex = 0; }, ""},
        {"no sample rate", [](Form& f) { f.audio = Audio::Aac; f.sampleIndex = 0; }, "Please choose an audio sampling rate."},
        {"192 kHz AAC", [](Form& f) { f.audio = Audio::Aac; f.sampleIndex = 13; f.samplerate = "192000"; },
         "AAC audio cannot be sampled at 192,000 Hz. Please choose a lower sampling rate."},
        {"192 kHz left from AAC, MP3 now", [](Form& f) { f.samplerate = "192000"; }, ""},
    };
    for (const Row& r : rows) {
        Form f = goodForm();
        r.change(f);
        EXPECT_EQ(twopass::refusal(f), r.message) << r.what;
    }
}

TEST(TwoPassChecks, SliderTexts)
{
    const std::pair<int, const char*> rows[] = {{1, ".1"},     {5, ".5"},   {10, "1.0"}, {15, "1.5"}, {55, "5.5"}, {100, "10.0"},
                                                {-20, "-2.0"}, {-15, "-1.5"}, {-5, "-.5"}, {-1, "-.1"}, {0, ".0"},  {30, "3.0"}};
    for (const auto& [p, t] : rows) EXPECT_EQ(twopass::sliderText(p), QString::fromLatin1(t)) << p;
}

// ---- The window ----

tools::Movie movieRow(const QString& path, const QString& dims = QStringLiteral("160 x 120"))
{
    tools::Movie m;
    m.path = path;
    m.cells = QStringList{"AVI", "00:00:02", dims, "4:3", "25.000", "200 Kbps", "40 KB"};
    return m;
}

struct WindowCase : ::testing::Test {
    void TearDown() override
    {
        for (QWidget* w : {static_cast<QWidget*>(Window4i::existing()), static_cast<QWidget*>(ProgressBar4Ia::existing()),
                           static_cast<QWidget*>(ProgressBar4Ib::existing())})
            if (w) {
                w->setAttribute(Qt::WA_DeleteOnClose);
                if (auto* p = qobject_cast<jobs::ShellProgressWindow*>(w)) p->cancel();
                else w->close();
            }
        waitFor([] { return !Window4i::existing() && !ProgressBar4Ia::existing() && !ProgressBar4Ib::existing(); });
    }
    Recorder rec;
};

TEST_F(WindowCase, FirstStatesHandOffAndHandlers)
{
    tools::handOff9(movieRow("/x/m.avi", "720 x 576"));
    Window4i* w = Window4i::existing();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Content->size(), QSize(590, 605));
    EXPECT_EQ(w->CropField1->text(), "720");
    EXPECT_EQ(w->CropField2->text(), "576");
    EXPECT_EQ(w->ResizeField2->text(), "576");
    EXPECT_EQ(w->StatField[2]->text(), "720 x 576");
    EXPECT_EQ(w->StatField[6]->text(), "40 KB");
    EXPECT_EQ(w->InputField1->text(), "/x/m.avi");
    for (QWidget* c : std::initializer_list<QWidget*>{w->BitField1, w->DataField1, w->PopupMenu3, w->CropField1, w->ResizeField2,
                                                      w->Slider[0], w->AdjustField[3], w->OpenButton1})
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    EXPECT_TRUE(w->PopupMenu2->isEnabled());
    EXPECT_TRUE(w->CanvasD[0]->isEnabled());
    EXPECT_FALSE(w->RadioButton1[0]->isChecked() || w->RadioButton1[1]->isChecked() || w->RadioButton2[0]->isChecked());
    EXPECT_EQ(w->BitField2->text(), "128");
    EXPECT_EQ(w->AdjustField[2]->text(), "0");
    EXPECT_EQ(w->PreviewButton1->geometry(), QRect(0, -30, 76, 20));
    EXPECT_EQ(w->Slider[0]->singleStep(), 20);
    EXPECT_EQ(w->findChild<QTimer*>("Timer3")->interval(), 2000);
    // Inside its group box a control keeps the window's coordinates.
    EXPECT_EQ(w->BitField1->mapTo(w->Content, QPoint(0, 0)), QPoint(180, 75));
    EXPECT_EQ(w->CanvasD[3]->mapTo(w->Content, QPoint(0, 0)), QPoint(510, 292));

    // Target and audio choices enable their own controls; values stay in a disabled field.
    w->RadioButton1[0]->click();
    w->BitField1->setText("1500");
    w->RadioButton1[1]->click();
    EXPECT_FALSE(w->BitField1->isEnabled());
    EXPECT_TRUE(w->DataField1->isEnabled());
    EXPECT_EQ(w->BitField1->text(), "1500");
    w->RadioButton2[1]->click();
    w->PopupMenu2->setCurrentIndex(8);
    w->RadioButton2[0]->click();
    EXPECT_FALSE(w->PopupMenu2->isEnabled());
    EXPECT_EQ(w->samplerate, "44100");
    w->PopupMenu3->setCurrentIndex(1);
    w->PopupMenu3->setCurrentIndex(0);
    EXPECT_EQ(w->mp3Mode, tools::Mp3Mode::Average);
    w->PopupMenu1->setCurrentIndex(1);
    EXPECT_EQ(w->frameRate(), "24000/1001");

    // Sliders write their fields; Default and the reset icons put back the neutral values.
    w->AdjustCheckBox2->click();
    EXPECT_TRUE(w->Slider[1]->isEnabled());
    w->Slider[1]->setValue(-5);
    EXPECT_EQ(w->AdjustField[1]->text(), "-.5");
    w->CanvasD_MouseUp(1);
    EXPECT_EQ(w->Slider[1]->value(), 10);
    EXPECT_EQ(w->AdjustField[1]->text(), "1");
    w->CropField1->setText("1");
    w->Slider[2]->setValue(5);
    w->PushButton1_Action();
    EXPECT_EQ(w->CropField1->text(), "720");
    EXPECT_EQ(w->AdjustField[2]->text(), "0");
    EXPECT_EQ(w->Slider[2]->value(), 0);
    EXPECT_TRUE(w->AdjustCheckBox2->isChecked());
}

TEST_F(WindowCase, FieldGuards)
{
    tools::handOff9(movieRow("/x/m.avi"));
    Window4i* w = Window4i::existing();
    // The range guard empties values outside their field's range, the point guard a dangling ".".
    struct Row { int field; const char* text; bool kept; };
    const Row rows[] = {{0, "0.1", true}, {0, "10", true}, {0, "0.09", false}, {0, "10.5", false}, {0, "0", false},
                        {0, "abc", false}, {1, "-2", true}, {1, "abc", true}, {1, "-2.5", false}, {3, "0", true},
                        {3, "3.5", false}, {2, "", true}};
    for (const Row& r : rows) {
        w->AdjustField[r.field]->setText(QString::fromLatin1(r.text));
        w->Timer2_Action();
        EXPECT_EQ(w->AdjustField[r.field]->text(), r.kept ? QString::fromLatin1(r.text) : QString()) << r.field << r.text;
    }
    w->AdjustField[1]->setText("1.");
    w->Timer3_Action();
    EXPECT_EQ(w->AdjustField[1]->text(), "");
    // The digit masks: four digits, three for the audio bit rate; a typed value is never replaced.
    w->RadioButton1[0]->click();
    w->BitField1->setFocus();
    QTest::keyClicks(w->BitField1, "12a3456");
    EXPECT_EQ(w->BitField1->text(), "1234");
    w->BitField2->clear();
    QTest::keyClicks(w->BitField2, "96");
    EXPECT_EQ(w->BitField2->text(), "96");
    QTest::keyClicks(w->BitField2, "12");
    EXPECT_EQ(w->BitField2->text(), "961");
}

// ---- Real exports ----

struct Export : WindowCase {
    void SetUp() override
    {
        root = home()->path("tp ' $(touch canary) dir");
        ASSERT_TRUE(QDir().mkpath(root));
        movie = root + "/a b'$(touch canary).avi";
        ASSERT_TRUE(QFile::exists(movie) || makeMovie(movie, 2, "160x120", {"-c:v", "mpeg4", "-c:a", "mp3"}));
        for (const QString& f : leftovers()) QFile::remove(QDir(root).filePath(f));
    }
    static TempHome* home() { return StartedProgram::home(); }
    Window4i* open(Audio audio)
    {
        tools::handOff9(movieRow(movie));
        Window4i* w = Window4i::existing();
        w->OutField1->setText(root + "/-out.avi");
        w->OutField1->setToolTip(w->OutField1->text());
        w->RadioButton1[0]->click();
        w->BitField1->setText("400");
        w->PopupMenu1->setCurrentIndex(3);
        w->AdjustCheckBox1->click();
        w->CropField1->setText("120");
        w->CropField2->setText("96");
        w->ResizeField1->setText("96");
        w->ResizeField2->setText("80");
        w->AdjustCheckBox2->click();
        w->AdjustField[1]->setText("1.2");
        w->RadioButton2[audio == Audio::Mp3 ? 0 : 1]->click();
        w->PopupMenu3->setCurrentIndex(1);
        w->PopupMenu2->setCurrentIndex(8);
        return w;
    }
    QString probe(const QString& file)
    {
        QProcess p;
        p.start("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type,codec_name,codec_tag_string,width,height",
                            "-of", "compact=p=0:nk=1", file});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // Files in the export folder but the movie.
    QStringList leftovers() const
    {
        QStringList l = QDir(root).entryList(QDir::Files | QDir::Hidden);
        l.removeAll(QFileInfo(movie).fileName());
        return l;
    }
    QString root, movie;
};

TEST_F(Export, EachEncoderTwoRunsInARow)
{
    for (Audio audio : {Audio::Mp3, Audio::Aac}) {
        SCOPED_TRACE(audio == Audio::Mp3 ? "mp3" : "aac");
        QFile::remove(root + "/-out.avi");
        Window4i* w = open(audio);
        int done = 0;
        QObject::connect(w->DoneField1, &QLineEdit::textChanged, w, [&](const QString& t) { done += t == "1"; });
        for (int run = 1; run <= 2; ++run) {
            w->CreateButton1->click();
            ASSERT_TRUE(ProgressBar4Ia::existing());
            EXPECT_EQ(ProgressBar4Ia::existing()->StaticText1->text(), "1-Pass: Work in progress...");
            ASSERT_TRUE(waitFor([&] { return done == run; }, 60000)) << rec.messages.join("\n").toStdString();
        }
        EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join("\n").toStdString();
        const QString out = root + "/-out.avi";
        const QString streams = probe(out);
        EXPECT_TRUE(streams.contains("mpeg4|video|XVID|96|80")) << streams.toStdString();
        EXPECT_TRUE(streams.contains(audio == Audio::Mp3 ? "mp3|" : "aac|")) << streams.toStdString();
        EXPECT_EQ(leftovers(), QStringList{"-out.avi"});
        w->close();
        waitFor([] { return !Window4i::existing(); });
    }
    EXPECT_FALSE(QFile::exists(root + "/canary"));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("canary")));
}

TEST_F(Export, CancelInEachPassLeavesTheDestination)
{
    ASSERT_TRUE(writeFile(root + "/-out.avi", "before"));
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        Window4i* w = open(Audio::Mp3);
        w->CreateButton1->click();
        if (pass == 2) ASSERT_TRUE(waitFor([] { return ProgressBar4Ib::existing() != nullptr; }, 30000));
        jobs::ShellProgressWindow* p = pass == 1 ? static_cast<jobs::ShellProgressWindow*>(ProgressBar4Ia::existing())
                                                 : ProgressBar4Ib::existing();
        ASSERT_TRUE(p);
        p->cancel();
        EXPECT_TRUE(waitFor([&] { return leftovers() == QStringList{"-out.avi"}; }, 5000)) << leftovers().join(",").toStdString();
        QTest::qWait(300);
        EXPECT_FALSE(ProgressBar4Ib::existing());
        EXPECT_EQ(readAll(root + "/-out.avi"), "before");
        EXPECT_NE(w->DoneField1->text(), "1");
        w->close();
        waitFor([] { return !Window4i::existing(); });
    }
    EXPECT_TRUE(rec.messages.isEmpty());
}

TEST_F(Export, RefusalsAndFailures)
{
    // Destination = source, through another spelling.
    Window4i* w = open(Audio::Mp3);
    w->OutField1->setText(root + "/../" + QFileInfo(root).fileName() + "/" + QFileInfo(movie).fileName());
    w->CreateButton1->click();
    EXPECT_EQ(rec.messages.value(0), "The destination cannot be the selected movie.");
    EXPECT_FALSE(ProgressBar4Ia::existing());
    // A default destination (never confirmed in the save dialog) that exists is asked about.
    ASSERT_TRUE(writeFile(root + "/Movie.avi", "mine"));
    w->OutField1->setText(root + "/Movie.avi");
    w->OutField1->setToolTip(QString());
    rec.answers = {1};
    w->CreateButton1->click();
    EXPECT_EQ(rec.confirms.value(0), "\"Movie.avi\" already exists. Do you want to replace it?");
    EXPECT_FALSE(ProgressBar4Ia::existing());
    EXPECT_EQ(readAll(root + "/Movie.avi"), "mine");
    QFile::remove(root + "/Movie.avi");
    // A text file named .avi: pass 1 fails with a message, no pass 2.
    const QString fake = root + "/fake.avi";
    ASSERT_TRUE(writeFile(fake, "no movie here\n"));
    w->InputField1->setText(fake);
    w->OutField1->setText(root + "/-out.avi");
    w->OutField1->setToolTip(w->OutField1->text());
    rec.messages.clear();
    w->CreateButton1->click();
    ASSERT_TRUE(waitFor([&] { return !rec.messages.isEmpty(); }, 30000));
    EXPECT_TRUE(rec.messages.first().startsWith("ffmpeg has failed")) << rec.messages.first().toStdString();
    EXPECT_FALSE(ProgressBar4Ib::existing());
    QFile::remove(fake);
    EXPECT_EQ(leftovers(), QStringList{});
    // The preview's two errors.
    rec.messages.clear();
    w->InputField1->setText("relative/movie.avi");
    w->Canvas2_MouseUp();
    w->InputField1->setText(root + "/gone.avi");
    w->Canvas2_MouseUp();
    EXPECT_EQ(rec.messages, (QStringList{"An error has occured. Error - 0001", "An error has occured. Error - 0002"}));
}

// MP3 from a 96 kHz movie (resampled to a rate LAME and AVI carry) and from an 8 kHz AAC movie in
// MP4 (whose edit list hides AAC's priming): sound as long as the picture.
TEST_F(Export, Mp3SoundKeepsWithThePicture)
{
    struct Row { const char* name; QStringList codecs; int made; };
    const Row rows[] = {{"hi-fi 96k.mkv", {"-c:v", "mpeg4", "-c:a", "pcm_s16le", "-ar", "96000"}, 48000},
                        {"phone 8k.mp4", {"-c:v", "mpeg4", "-c:a", "aac", "-ar", "8000"}, 44100}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        movie = root + "/" + r.name;
        ASSERT_TRUE(QFile::exists(movie) || makeMovie(movie, 2, "160x120", r.codecs));
        Window4i* w = open(Audio::Mp3);
        w->AdjustCheckBox1->click();   // no size or visual adjustments
        w->AdjustCheckBox2->click();
        w->CreateButton1->click();
        ASSERT_TRUE(waitFor([&] { return w->DoneField1->text() == "1"; }, 60000)) << rec.messages.join("\n").toStdString();
        EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join("\n").toStdString();
        const media::Facts f = media::streams(root + "/-out.avi");
        EXPECT_EQ(f.sound.sampleRate, r.made);
        EXPECT_NEAR(f.sound.seconds, f.picture.seconds, 0.1);
        EXPECT_NEAR(f.picture.seconds, 2.0, 0.1);
        EXPECT_NEAR(f.sound.seconds, 2.0, 0.1);
        QFile::remove(root + "/-out.avi");
        w->close();
        waitFor([] { return !Window4i::existing(); });
    }
}

// A crop typed larger than the picture takes the whole side with either sound: the preview's crop
// (mplayer's) would do so by itself, ffmpeg's fails ("Conversion failed!") unless given the side.
TEST_F(Export, ACropBeyondThePictureTakesItWholeOnBothPaths)
{
    for (Audio audio : {Audio::Mp3, Audio::Aac}) {
        SCOPED_TRACE(audio == Audio::Mp3 ? "mp3" : "aac");
        Window4i* w = open(audio);
        w->AdjustCheckBox2->click();   // no visual adjustments
        w->CropField1->setText("1024");
        w->CropField2->setText("120");
        w->ResizeField1->setText("160");
        w->ResizeField2->setText("120");
        EXPECT_TRUE(twopass::buildLines(w->form(), "enc", movie, "out", 2).pass2.join(' ').contains("crop=160:120,scale=160:120"));
        w->CreateButton1->click();
        ASSERT_TRUE(waitFor([&] { return w->DoneField1->text() == "1"; }, 60000)) << rec.messages.join("\n").toStdString();
        EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join("\n").toStdString();
        const ShownLook made = shownLook(root + "/-out.avi");
        EXPECT_EQ(made.stored, QSize(160, 120));
        EXPECT_TRUE(sameShape(made.shown(), QSize(160, 120))) << made.sarNum << ":" << made.sarDen;
        QFile::remove(root + "/-out.avi");
        w->close();
        waitFor([] { return !Window4i::existing(); });
    }
}

// A turned movie is exported upright with either sound; the crop and scale sizes are those of the
// picture as shown. The preview's words show it so in the real mplayer, which reads no picture
// matrix. The AVI carries no matrix: its stored pixels are judged.
TEST_F(Export, TurnedMovieIsUpright)
{
    struct Row { const char* name; Matrix matrix; const char* corners; Audio audio; };
    const Row rows[] = {
        {"clockwise", {0, 1, -1, 0}, "white red blue green", Audio::Mp3},
        {"upside down", {-1, 0, 0, -1}, "blue white green red", Audio::Mp3},
        {"anticlockwise", {0, -1, 1, 0}, "green blue red white", Audio::Mp3},
        {"mirrored", {-1, 0, 0, 1}, "green red blue white", Audio::Mp3},
        {"clockwise", {0, 1, -1, 0}, "white red blue green", Audio::Aac},
    };
    QTemporaryDir plain;   // mplayer's PNG output takes no folder name with ':' or ','
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.name) + (r.audio == Audio::Mp3 ? " mp3" : " aac"));
        movie = root + "/turned " + r.name + ".mov";
        ASSERT_TRUE(QFile::exists(movie) || makeMencoderCornerMovie(movie, r.matrix));
        const bool sideways = r.matrix.a == 0;
        const QString shown = sideways ? "120x160" : "160x120", half = sideways ? "60x80" : "80x60";
        Window4i* w = open(r.audio);
        w->CropField1->setText(shown.section('x', 0, 0));
        w->CropField2->setText(shown.section('x', 1, 1));
        w->ResizeField1->setText(half.section('x', 0, 0));
        w->ResizeField2->setText(half.section('x', 1, 1));
        w->AdjustCheckBox2->click();   // no visual adjustments: the colours stay plain
        w->CreateButton1->click();
        ASSERT_TRUE(waitFor([&] { return w->DoneField1->text() == "1"; }, 60000)) << rec.messages.join("\n").toStdString();
        EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join("\n").toStdString();
        const QImage exported = storedPicture(root + "/-out.avi", plain.filePath("frame.png"));
        EXPECT_EQ(QStringLiteral("%1x%2").arg(exported.width()).arg(exported.height()), half);
        EXPECT_EQ(corners(exported), r.corners);

        const QString png = plain.filePath("00000001.png");
        QFile::remove(png);
        QProcess player;
        player.setWorkingDirectory(plain.path());
        player.setStandardInputFile(QProcess::nullDevice());
        player.start("mplayer", QStringList{"-really-quiet", "-nolirc", "-vo", "png", "-frames", "1"}
                                    + twopass::previewArguments(w->form(), movie));
        ASSERT_TRUE(player.waitForFinished(30000));
        const QImage previewed(png);
        EXPECT_EQ(QStringLiteral("%1x%2").arg(previewed.width()).arg(previewed.height()), half);
        EXPECT_EQ(corners(previewed), r.corners);

        QFile::remove(root + "/-out.avi");
        w->close();
        waitFor([] { return !Window4i::existing(); });
    }
}

// Movies whose pixels are not square or that are turned (a right angle or not), with MP3 and AAC
// sound: the Default sizes crop and scale to the whole picture in the fields' grid
// (the stored pixels, turned as shown); the export at those sizes, or without size adjustments, shows
// the shape players show, upright.
TEST_F(Export, ExportsKeepTheShapePlayersShow)
{
    QTemporaryDir plain;
    struct Row { Audio audio; bool sizes; };
    for (const ShapedMovie& m : shapedMovies())
        for (const Row r : {Row{Audio::Mp3, true}, Row{Audio::Aac, true}, Row{Audio::Aac, false}}) {
            SCOPED_TRACE(std::string(m.name) + (r.audio == Audio::Mp3 ? " mp3" : " aac") + (r.sizes ? " default sizes" : ""));
            movie = root + "/" + m.name + (r.audio == Audio::Mp3 ? " mp3.mov" : ".mov");
            ASSERT_TRUE(QFile::exists(movie) || makeShapedMovie(movie, m, r.audio == Audio::Mp3));
            Window4i* w = open(r.audio);
            w->AdjustCheckBox2->click();   // no visual adjustments: the colours stay plain
            if (r.sizes) {
                // The catalogue's width and height: the stored pixels, turned as shown.
                const QSize stored = QSize(QString::fromLatin1(m.size).section('x', 0, 0).toInt(), QString::fromLatin1(m.size).section('x', 1).toInt());
                const QSize catalogued = std::lround(m.degrees / 90.0) % 2 ? stored.transposed() : stored;
                w->StatField[2]->setText(QStringLiteral("%1 x %2").arg(catalogued.width()).arg(catalogued.height()));
                w->PushButton1->click();
                const QSize crop(w->CropField1->text().toInt(), w->CropField2->text().toInt());
                const QSize resize(w->ResizeField1->text().toInt(), w->ResizeField2->text().toInt());
                EXPECT_EQ(crop, catalogued);
                EXPECT_EQ(resize, catalogued);
            } else {
                w->AdjustCheckBox1->click();
            }
            w->CreateButton1->click();
            ASSERT_TRUE(waitFor([&] { return w->DoneField1->text() == "1"; }, 60000)) << rec.messages.join("\n").toStdString();
            EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join("\n").toStdString();
            const ShownLook made = shownLook(root + "/-out.avi");
            ASSERT_TRUE(made.read);
            EXPECT_TRUE(sameShape(made.shown(), m.shown)) << made.stored.width() << "x" << made.stored.height() << " at "
                                                          << made.sarNum << ":" << made.sarDen;
            const QImage exported = storedPicture(root + "/-out.avi", plain.filePath("frame.png"), 0.5);
            EXPECT_EQ(corners(exported), m.quarter() ? "white red blue green" : "red green white blue");
            QFile::remove(root + "/-out.avi");
            w->close();
            waitFor([] { return !Window4i::existing(); });
        }
}

// The rate lands within 15 % of the asked, as a bit rate and as a data size (the video's, as
// MEncoder's Xvid took it), on Matroska movies with two sound tracks (the second in 5.1, which ffmpeg
// would take by itself): with the whole picture, cropped and scaled (both passes encode the same
// pictures), and at the Default sizes of a 720p movie, whose key frames every 12 pictures (ffmpeg's
// own interval) took the rate 18 % over. The movies are detailed enough for the rate to be reached at
// all (a test card of flat colours stays below 300 kbit/s at Xvid's finest quantizer).
TEST_F(Export, TwoPassRateLandsOnTheAsked)
{
    enum class Sizes { Whole, Cropped, Default };
    struct Row { const char* what; Audio audio; Rate rate; const char* asked; int seconds; const char* size; Sizes sizes; };
    const Row rows[] = {
        {"800 kbit/s, MP3", Audio::Mp3, Rate::Bitrate, "800", 4, "320x240", Sizes::Whole},
        {"800 kbit/s, AAC", Audio::Aac, Rate::Bitrate, "800", 4, "320x240", Sizes::Whole},
        {"300 kbit/s cropped and scaled, MP3", Audio::Mp3, Rate::Bitrate, "300", 4, "320x240", Sizes::Cropped},
        {"10 MB over 32 s, AAC", Audio::Aac, Rate::DataSize, "10", 32, "640x360", Sizes::Whole},
        {"800 kbit/s at 720p, Default sizes, MP3", Audio::Mp3, Rate::Bitrate, "800", 10, "1280x720", Sizes::Default},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        movie = root + QStringLiteral("/two tracks %1 s %2.mkv").arg(r.seconds).arg(r.size);
        ASSERT_TRUE(QFile::exists(movie)
                    || QProcess::execute("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                    QStringLiteral("testsrc2=size=%1:rate=25:duration=%2").arg(r.size).arg(r.seconds), "-f",
                                                    "lavfi", "-i", QStringLiteral("sine=440:duration=%1").arg(r.seconds), "-f", "lavfi",
                                                    "-i", QStringLiteral("sine=880:duration=%1").arg(r.seconds), "-map", "0:v", "-map",
                                                    "1:a", "-map", "2:a", "-ac:a:1", "6", "-c:v", "libx264", "-preset", "ultrafast",
                                                    "-crf", "18", "-c:a", "libvorbis", movie})
                           == 0);
        Window4i* w = open(r.audio);
        w->AdjustCheckBox2->click();   // no visual adjustments
        if (r.sizes == Sizes::Whole) w->AdjustCheckBox1->click();
        if (r.sizes == Sizes::Cropped) {
            w->CropField1->setText("240");
            w->CropField2->setText("180");
            w->ResizeField1->setText("160");
            w->ResizeField2->setText("120");
        }
        if (r.sizes == Sizes::Default) {
            w->StatField[2]->setText(QString(r.size).replace('x', " x "));   // the catalogue's width and height
            w->PushButton1->click();
        }
        w->RadioButton1[r.rate == Rate::Bitrate ? 0 : 1]->click();
        (r.rate == Rate::Bitrate ? w->BitField1 : w->DataField1)->setText(r.asked);
        w->CreateButton1->click();
        ASSERT_TRUE(waitFor([&] { return w->DoneField1->text() == "1"; }, 120000)) << rec.messages.join("\n").toStdString();
        EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join("\n").toStdString();
        QProcess p;
        p.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=size", "-of", "csv=p=0", root + "/-out.avi"});
        p.waitForFinished(60000);
        double bytes = 0;
        for (const QByteArray& l : p.readAllStandardOutput().split('\n')) bytes += l.trimmed().toDouble();
        const double asked = r.rate == Rate::Bitrate ? QString(r.asked).toDouble() * 1000 * r.seconds / 8 : QString(r.asked).toDouble() * 1e6;
        std::printf("%-36s video %.0f kbit/s, %.0f of %.0f bytes asked (%+.1f %%)\n", r.what, bytes * 8 / r.seconds / 1000, bytes, asked,
                    (bytes / asked - 1) * 100);
        EXPECT_NEAR(bytes / asked, 1.0, 0.15);
        // The first sound track (mono), not the 5.1 one.
        QProcess a;
        a.start("ffprobe", {"-v", "error", "-show_entries", "stream=channels", "-select_streams", "a", "-of", "csv=p=0", root + "/-out.avi"});
        a.waitForFinished(30000);
        EXPECT_EQ(a.readAllStandardOutput().trimmed(), "1");
        QFile::remove(root + "/-out.avi");
        w->close();
        waitFor([] { return !Window4i::existing(); });
    }
}

// Sound files without pictures (an MP3, a WAV, an MP3 whose only picture is its cover) are refused
// before anything runs: no pass starts, nothing is written.
TEST_F(Export, SoundWithoutPicturesIsRefusedBeforeAnythingRuns)
{
    const QStringList files = makeSoundOnlyFiles(root);
    ASSERT_EQ(files.size(), 3);
    Window4i* w = open(Audio::Mp3);
    for (const QString& sound : files) {
        SCOPED_TRACE(QFileInfo(sound).fileName().toStdString());
        rec.messages.clear();
        w->InputField1->setText(sound);
        w->CreateButton1->click();
        EXPECT_EQ(rec.messages, QStringList{"The selected movie has no picture track."});
        EXPECT_FALSE(ProgressBar4Ia::existing());
    }
    for (const QString& sound : files) QFile::remove(sound);
    EXPECT_EQ(leftovers(), QStringList{});
}

TEST_F(Export, PreviewRunsBesideTheProgram)
{
    // A player that stands in for mplayer, first on the path: it records its arguments.
    ASSERT_FALSE(QFile::exists(programs::resourcesDir() + "/mplayer"));
    QTemporaryDir bin;
    const QString player = bin.path() + "/mplayer";
    const QString record = root + "/args.txt";
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ":" + path);
    ASSERT_TRUE(writeFile(player, QByteArray("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$VISTRELLE_TEST_ARGS\"\nsleep 1\n")));
    QFile::setPermissions(player, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("VISTRELLE_TEST_ARGS", record.toLocal8Bit());
    Window4i* w = open(Audio::Mp3);
    w->AdjustCheckBox2->click();   // visual off: crop and scale only
    w->Canvas2_MouseUp();
    EXPECT_TRUE(w->previewRunning());
    EXPECT_FALSE(w->isEnabled());
    w->PreviewButton1->click();    // no second preview while one runs
    EXPECT_TRUE(waitFor([&] { return w->isEnabled(); }, 10000));
    qputenv("PATH", path);
    // 120x96 of the 160x120 movie is shown at 5:4, whatever the scale's shape.
    EXPECT_EQ(readAll(record), "-nosound\n-vf\ncrop=120:96,scale=96:80,dsize=100:80\n-demuxer\nlavf\n" + movie + "\n");
    EXPECT_TRUE(rec.messages.isEmpty());
}

} // namespace
