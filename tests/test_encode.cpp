// The encoding tools xAVI, xFLV and xWMV: their forms, checks, the programs' words, and real jobs
// on small real movies in a folder whose name a shell would misread.
#include "tools/launch/HandOffs.h"
#include "tools/encode/EncodeProgress.h"
#include "jobs/StatusText.h"
#include "mainwindow/Window1.h"
#include "platform/PictureCanvas.h"
#include "profile/Window6.h"
#include "support/ExportShapes.h"
#include "support/ExportForms.h"
#include "support/TestSupport.h"
#include "tools/encode/AviSource.h"
#include "tools/encode/Window4e.h"
#include "tools/encode/Window4f.h"
#include "tools/encode/Window4h.h"
#include "media/Media.h"
#include "tools/common/OutputCheck.h"
#include "tools/encode/Mp3.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <functional>

using namespace testsupport;

// GoogleTest looks for a PrintTo overload when it prints a value in a failure message, so a failed
// comparison of string lists shows them as [a|b|c] rather than as raw bytes.
void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']'; }

namespace {

// Assigning the registration to a namespace-scope constant makes it run during static
// initialisation, before the tests start. GoogleTest owns the environment from then on and calls
// its SetUp before the first test.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new StartedProgram);

// A folder whose name holds a blank, a quote, $(...) and ";".
QString oddFolder()
{
    // The folder lies under the started program's home. mkpath succeeds when the folder already
    // exists, so every caller can ask for it again. A shell that read this name unquoted would
    // split it at the blank and the ";" and run the $(...) part, which noCanary detects.
    const QString d = StartedProgram::home()->path(QStringLiteral("odd 'q' $(touch canary); x"));
    QDir().mkpath(d);
    return d;
}

QString movieIn(const QString& name, int seconds = 2, const QString& size = QStringLiteral("160x120"),
                const QStringList& extra = {})
{
    // Movies are cached by file name alone: the first call makes the file, and later calls reuse
    // it whatever seconds, size or extra codecs they pass. Callers that need a different movie
    // must therefore use a different name.
    const QString path = QDir(oddFolder()).filePath(name);
    // EXPECT rather than ASSERT: a failed make is recorded but the path is still returned, so the
    // caller's own checks on the file fail next.
    if (!QFileInfo::exists(path)) EXPECT_TRUE(makeMovie(path, seconds, size, extra));
    return path;
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array, which never equals the non-empty contents
    // the tests compare against.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ffprobe's facts of each stream: "codec_type=video|codec_name=mpeg4|...".
QStringList probe(const QString& path)
{
    QProcess p;
    // With standard input taken from the null device, the child cannot stop and wait for terminal
    // input.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
             QStringLiteral("stream=codec_type,codec_name,codec_tag_string,sample_rate,r_frame_rate,channels"),
             QStringLiteral("-of"), QStringLiteral("compact=p=0"), path});
    // Waits at most 30 s. Whatever output has arrived by then is read, so a hung probe yields
    // fewer lines, not a hang.
    p.waitForFinished(30000);
    // With compact=p=0, each stream is one line of key=value pairs joined by "|" and carrying no
    // section name. SkipEmptyParts drops the empty piece after the final newline.
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// How many different pictures the first video stream holds.
int distinctFrames(const QString& path)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    // framemd5 writes one line per frame on standard output ("-"), made of the stream index, dts,
    // pts, duration, size and an MD5 of the decoded picture. Only the first video stream is
    // mapped.
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                       QStringLiteral("-map"), QStringLiteral("0:v:0"), QStringLiteral("-f"),
                                       QStringLiteral("framemd5"), QStringLiteral("-")});
    p.waitForFinished(60000);
    QSet<QString> hashes;
    // Header lines start with "#". A frame line has at least five commas, and section(',', 5)
    // takes everything from the sixth field on, which is the hash.
    for (const QString& l : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (!l.startsWith(QLatin1Char('#')) && l.count(QLatin1Char(',')) >= 5) hashes.insert(l.section(QLatin1Char(','), 5).trimmed());
    // Identical pictures share a hash and count once, so a movie that shows one still throughout
    // gives 1 however many frames it has.
    return int(hashes.size());
}


void closeAll()
{
    // Each of the three tool forms that is open is closed. flushDeletes then runs so that closed
    // windows are gone before the next test calls freshTool or existing().
    for (QWidget* w : {static_cast<QWidget*>(Window4e::existing()), static_cast<QWidget*>(Window4f::existing()),
                       static_cast<QWidget*>(Window4h::existing())})
        if (w) w->close();
    flushDeletes();
}

bool leftTemporaries(const QString& folder)
{
    // Job temporaries are dot-files. QDir::Hidden is needed because names starting with "." count
    // as hidden on Unix and would otherwise be left out of the list.
    return !QDir(folder).entryList({QStringLiteral(".vistrelle_job_*")}, QDir::Files | QDir::Hidden).isEmpty();
}

// A shell that ran the folder name's $(touch canary) would create the file in its working
// directory. Both the process's working directory and the odd folder are checked.
bool noCanary() { return !QFileInfo::exists(QStringLiteral("canary")) && !QFileInfo::exists(QDir(oddFolder()).filePath("canary")); }

// One step of a form: what the user changes, then the message Export shows ("" for none).
struct Step {
    // Runs before the click. Its effect on the form stays for all later steps.
    std::function<void()> change;
    QString message;
};

// Steps build on one another: each change is applied to the form as the previous steps left it, so
// the rows read as one growing sequence.
void runSteps(tools::ToolWindow* w, const std::vector<Step>& steps)
{
    Recorder rec;
    int n = 0;
    for (const Step& s : steps) {
        s.change();
        // Clearing just before the click means only the messages of this one Export press are
        // compared. The expected list has exactly one entry, or none for an empty message.
        rec.messages.clear();
        w->CreateButton1->click();
        EXPECT_EQ(rec.messages, s.message.isEmpty() ? QStringList() : QStringList{s.message}) << "step " << n;
        ++n;
    }
}

} // namespace

// ---------------------------------------------------------------- the bar's reading of real output

TEST(EncodeProgress, ParsersReadRecordedOutput)
{
    // ffmpeg's status lines (stderr), as recorded: the bar follows the time reached against the
    // movie's duration, which ffmpeg prints first.
    struct Row { jobs::ProgressKind kind; QByteArray bytes; double percent; };
    // The parser takes the duration first and then the time in the last status line; the lines are
    // separated by "\r" as a terminal would overwrite them. Here 30.01 s of 60.02 s gives 50 %,
    // within 0.1.
    const Row rows[] = {
        {jobs::ProgressKind::FfmpegStats,
         "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'in.mp4':\n  Duration: 00:01:00.02, start: 0.000000, bitrate: 779 kb/s\n"
         "frame=  380 fps=0.0 q=3.1 size=     512kB time=00:00:15.00 bitrate= 279.6kbits/s speed=  30x    \r"
         "frame=  760 fps=757 q=4.5 size=    1024kB time=00:00:30.01 bitrate= 279.5kbits/s speed=29.9x    \r",
         50},
    };
    for (const Row& r : rows) {
        // A fresh parser for each row is fed all the bytes in one call, so no state carries over
        // between rows.
        jobs::StatusText s(jobs::makeParser(r.kind));
        s.feed(r.bytes);
        EXPECT_NEAR(s.percent(), r.percent, 0.1) << r.bytes.left(40).toStdString();
    }
}

// ---------------------------------------------------------------- forms

TEST(EncodeForms, ControlsStandWhereTheFormsHaveThem)
{
    // place is the control's rectangle in the Content widget's coordinates. caption is its visible
    // text, or "" for controls without one.
    struct Row { tools::ToolWindow* w; const char* name; QRect place; QString caption; };
    Window4e* e = freshTool<Window4e>();
    Window4f* f = freshTool<Window4f>();
    Window4h* h = freshTool<Window4h>();
    const Row rows[] = {
        {e, "CreateButton1", {309, 370, 76, 20}, "Export"},   {e, "OpenButton1", {120, 325, 76, 20}, "Show"},
        {e, "PopupMenu1", {350, 75, 140, 20}, "- Choose an FPS -"}, {e, "BitField1", {350, 100, 45, 22}, ""},
        {e, "PopupMenu2", {375, 220, 125, 20}, "- Choose one -"}, {e, "PopupMenu3", {145, 195, 100, 20}, "- Mode -"},
        {e, "BitField2", {340, 195, 45, 22}, ""},             {e, "Canvas1", {40, 20, 18, 18}, ""},
        {f, "PopupMenu1", {150, 75, 140, 20}, "- Choose an FPS -"}, {f, "PopupMenuQ2", {370, 100, 122, 20}, "- Choose one -"},
        {f, "CheckBox1", {70, 100, 100, 20}, "Deinterlace"},  {f, "BitField1", {120, 220, 45, 22}, ""},
        {f, "SetButton1", {474, 295, 76, 22}, "Select"},      {f, "CancelButton1", {200, 370, 76, 20}, "Close"},
        {h, "BitField1", {370, 75, 50, 22}, ""},              {h, "StaticText8", {425, 75, 40, 22}, "Kbps"},
        {h, "PopupMenu2", {155, 195, 125, 20}, "- Choose one -"}, {h, "BitField2", {120, 220, 45, 22}, ""},
        {h, "OutField1", {120, 295, 344, 22}, ""},
    };
    for (const Row& r : rows) {
        // Controls are looked up by object name anywhere below Content, including those inside
        // group boxes.
        QWidget* c = r.w->Content->findChild<QWidget*>(QString::fromLatin1(r.name));
        ASSERT_TRUE(c) << r.name;
        // mapTo Content, not geometry(), because a control inside a group box has its geometry
        // relative to that box.
        const QRect at(c->mapTo(r.w->Content, QPoint(0, 0)), c->size());
        EXPECT_EQ(at, r.place) << r.w->objectName().toStdString() << " " << r.name;
        QString text;
        // Buttons give their label, popups their current item and labels their text. Any other
        // widget, such as a line edit or the canvas, keeps "" and is expected to have an empty
        // caption.
        if (auto* b = qobject_cast<QAbstractButton*>(c)) text = b->text();
        if (auto* p = qobject_cast<QComboBox*>(c)) text = p->currentText();
        if (auto* l = qobject_cast<QLabel*>(c)) text = l->text();
        EXPECT_EQ(text, r.caption) << r.name;
    }
    EXPECT_EQ(e->Content->size(), QSize(590, 420));
    // The H.264 choice is shown but cannot be picked.
    EXPECT_FALSE(e->RadioButton1[2]->isEnabled());
    EXPECT_EQ(e->RadioButton1[2]->text(), QStringLiteral("H.264"));
    // Thirty-two items: the "- Choose one -" entry and one entry for each quantizer value 1 to 31,
    // which is why index 31 later yields qmin "31".
    EXPECT_EQ(f->PopupMenuQ1->count(), 32);
    EXPECT_EQ(e->PopupMenu2->itemText(13), QStringLiteral("192,000 Hz"));
    // Radio groups: one choice per group box, none at first.
    e->RadioButton1[1]->click();
    e->RadioButton2[0]->click();
    EXPECT_TRUE(e->RadioButton1[1]->isChecked());
    EXPECT_TRUE(e->RadioButton2[0]->isChecked());
    e->RadioButton2[1]->click();
    EXPECT_TRUE(e->RadioButton1[1]->isChecked());
    EXPECT_FALSE(e->RadioButton2[0]->isChecked());
    // Digit-only bit-rate fields: four and three digits from the keyboard.
    for (auto [field, typed, kept] : {std::tuple{e->BitField1, "12a3456", "1234"}, std::tuple{e->BitField2, "9x999", "999"},
                                      std::tuple{h->BitField1, "-4000", "4000"}, std::tuple{f->BitField1, "1.28", "128"}}) {
        field->clear();
        QTest::keyClicks(field, QString::fromLatin1(typed));
        EXPECT_EQ(field->text(), QString::fromLatin1(kept));
    }
    closeAll();
}

TEST(EncodeForms, OptionsFollowThePopupsAndKeepEarlierValues)
{
    Window4e* e = freshTool<Window4e>();
    // The MP3 mode popup is enabled only while MP3 is the chosen sound codec. Choosing AAC
    // disables it again.
    EXPECT_TRUE(e->PopupMenu2->isEnabled());
    EXPECT_FALSE(e->PopupMenu3->isEnabled());
    e->RadioButton2[0]->click();
    e->PopupMenu3->setCurrentIndex(2);
    e->RadioButton2[1]->click();
    EXPECT_FALSE(e->PopupMenu3->isEnabled());
    EXPECT_TRUE(e->PopupMenu2->isEnabled());
    // Index 2 picks constant bit rate (the words below show index 1 giving "-abr 1"). The choice
    // survives the switch to AAC.
    EXPECT_EQ(e->mp3Mode, tools::Mp3Mode::Constant);
    // Index 8 is 44,100 Hz. Going back to the placeholder at index 0 keeps the earlier value
    // rather than clearing it.
    e->PopupMenu2->setCurrentIndex(8);
    e->PopupMenu2->setCurrentIndex(0);
    EXPECT_EQ(e->samplerate, QStringLiteral("44100"));
    // No picture codec is chosen until a radio button is clicked.
    EXPECT_FALSE(e->video.has_value());
    e->RadioButton1[0]->click();
    EXPECT_EQ(e->video, tools::AviVideo::Mpeg4);
    e->RadioButton1[1]->click();
    EXPECT_EQ(e->video, tools::AviVideo::Xvid);
    Window4f* f = freshTool<Window4f>();
    // Index 0 is the placeholder, and indices 1 to 8 map one-to-one onto these ffmpeg rate
    // strings.
    const char* const rates[] = {"", "24000/1001", "24", "25", "30000/1001", "30", "50", "60000/1001", "60"};
    for (int i = 1; i < 9; ++i) {
        f->PopupMenu1->setCurrentIndex(i);
        EXPECT_EQ(f->framerate, QString::fromLatin1(rates[i]));
    }
    // As with the sample rate, returning to the placeholder keeps the last real choice.
    f->PopupMenuQ1->setCurrentIndex(31);
    f->PopupMenuQ1->setCurrentIndex(0);
    EXPECT_EQ(f->qmin, QStringLiteral("31"));
    closeAll();
}

// ---------------------------------------------------------------- the programs' words

TEST(EncodeWords, FormStatesGiveTheProgramsWords)
{
    const QString mp4 = movieIn(QStringLiteral("clip.mp4"));
    // The AVI movie gets MPEG-4 pictures and MP3 sound, so the rows cover both a MOV-family source
    // and an AVI source.
    const QString avi = movieIn(QStringLiteral("clip.avi"), 2, QStringLiteral("160x120"), {"-c:v", "mpeg4", "-c:a", "mp3"});
    // words() only builds the argument list; nothing is written to this path.
    const QString out = QStringLiteral("/o/OUT");
    struct Row { std::function<QStringList()> make; QString program; QString words; };
    // The lambda takes, in order, the picture radio index, the sound radio index, the MP3 mode,
    // sample-rate and frame-rate popup indices, and the two bit rates. Each call starts from a
    // fresh form.
    auto e = [](int video, int audio, int mode, int rate, int fps, const char* vb, const char* ab) {
        Window4e* w = freshTool<Window4e>();
        w->RadioButton1[video]->click();
        w->RadioButton2[audio]->click();
        w->PopupMenu3->setCurrentIndex(mode);
        w->PopupMenu2->setCurrentIndex(rate);
        w->PopupMenu1->setCurrentIndex(fps);
        w->BitField1->setText(QString::fromLatin1(vb));
        w->BitField2->setText(QString::fromLatin1(ab));
        return w;
    };
    // Both movies are at 25 fps: a stream ending less than half a picture after its last picture ends a
    // picture after it.
    const QString end = QStringLiteral("setpts='if(isnan(POS)*lt(T-PREV_INT,1/25/2),PREV_INPTS+1/25/TB,PTS)',");
    // Worked numbers for the first row, at 25 fps with MP3 at 44.1 kHz. The picture slot is 40 ms
    // and LAME's 1,105 samples last 25.057 ms. One slot (tpad start=1) covers them, and the sound
    // is delayed by 40 − 25.057 = 14.943 ms. The other rows follow the same sum: 41.708 − 25.057 =
    // 16.652 at 24000/1001, and 33.367 − 23.220 = 10.147 for AAC's 1,024 samples at 30000/1001.
    // The -bt value is a quarter of -b:v (375k of 1500k).
    const Row rows[] = {
        // Both tracks wait the slots that cover the sound encoder's priming (LAME's 1,105 samples at
        // 44.1 kHz where the movie's rate is unknown or resampled to it, AAC's 1,024), the sound's
        // priming followed by silence to their end.
        {[&] { return e(0, 0, 1, 0, 3, "1500", "128")->words(mp4, out); }, "ffmpeg",
         "-nostdin -noautorotate -i MOVIE -map 0:V:0 -map 0:a:0? -vf " + end + "fps=25:start_time=0,tpad=start=1:start_mode=clone -c:v mpeg4 "
         "-vtag FMP4 -bt 375k -b:v 1500k -fps_mode:v passthrough -g 250 -af aresample=first_pts=0,adelay=delays=14.943:all=1 "
         "-avoid_negative_ts disabled -c:a libmp3lame -b:a 128k -abr 1 -f avi OUT"},
        {[&] { return e(1, 0, 2, 0, 1, "1200", "70")->words(avi, out, 22050); }, "ffmpeg",
         "-nostdin -noautorotate -i AVI -map 0:V:0 -map 0:a:0? -vf " + end + "fps=24000/1001:start_time=0,tpad=start=1:start_mode=clone "
         "-c:v libxvid -b:v 1200k -fps_mode:v passthrough -g 240 -af aresample=first_pts=0,adelay=delays=16.652:all=1 "
         "-avoid_negative_ts disabled -c:a libmp3lame -b:a 70k -ar 44100 -f avi OUT"},
        {[&] { return e(1, 1, 0, 8, 4, "1200", "128")->words(mp4, out); }, "ffmpeg",
         "-nostdin -noautorotate -i MOVIE -map 0:V:0 -map 0:a:0? -vf " + end + "fps=30000/1001:start_time=0,tpad=start=1:start_mode=clone "
         "-c:v libxvid -b:v 1200k -fps_mode:v passthrough -g 300 -af aresample=first_pts=0,adelay=delays=10.147:all=1 "
         "-avoid_negative_ts disabled -c:a aac -b:a 128k -ar 44100 -f avi OUT"},
        // AAC at 8 kHz: 0.128 s of priming, eight slots at 60 fps.
        {[&] { return e(0, 1, 0, 1, 8, "300", "400")->words(avi, out); }, "ffmpeg",
         "-nostdin -noautorotate -i AVI -map 0:V:0 -map 0:a:0? -vf " + end + "fps=60:start_time=0,tpad=start=8:start_mode=clone -c:v mpeg4 "
         "-vtag FMP4 -bt 75k -b:v 300k -fps_mode:v passthrough -g 250 -af aresample=first_pts=0,adelay=delays=5.333:all=1 "
         "-avoid_negative_ts disabled -c:a aac -b:a 400k -ar 8000 -f avi OUT"},
        // A movie without sound: nothing plays before the pictures.
        {[&] { return e(0, 1, 0, 1, 8, "300", "400")->words(avi, out, -1); }, "ffmpeg",
         "-nostdin -noautorotate -i AVI -map 0:V:0 -map 0:a:0? -vf " + end + "fps=60:start_time=0 -c:v mpeg4 -vtag FMP4 -bt 75k -b:v 300k "
         "-fps_mode:v passthrough -g 250 -af aresample=first_pts=0 -avoid_negative_ts disabled -c:a aac -b:a 400k -ar 8000 -f avi OUT"},
        {[&] {
             // Indices 7, 5 and 1 give 60000/1001 fps, 22,050 Hz and qmax 1, and index 31 gives
             // qmin 31, as the expected words show.
             Window4f* w = freshTool<Window4f>();
             w->PopupMenu1->setCurrentIndex(7);
             w->PopupMenu2->setCurrentIndex(5);
             w->PopupMenuQ1->setCurrentIndex(31);
             w->PopupMenuQ2->setCurrentIndex(1);
             w->BitField1->setText(QStringLiteral("96"));
             return w->words(mp4, out);
         },
         "ffmpeg", "-nostdin -noautorotate -i MOVIE -ar 22050 -r 60000/1001 -qmin 31 -qmax 1 -b:a 96k -f flv OUT"},
        {[&] {
             // The existing form is reused with every earlier choice kept. Only the Deinterlace
             // box changes, which adds "-vf yadif" and nothing else.
             Window4f* w = Window4f::existing();
             w->CheckBox1->setChecked(true);
             return w->words(mp4, out);
         },
         "ffmpeg", "-nostdin -noautorotate -i MOVIE -vf yadif -ar 22050 -r 60000/1001 -qmin 31 -qmax 1 -b:a 96k -f flv OUT"},
        {[&] {
             // Index 3 is 25 fps and index 8 is 44,100 Hz.
             Window4h* w = freshTool<Window4h>();
             w->PopupMenu1->setCurrentIndex(3);
             w->PopupMenu2->setCurrentIndex(8);
             w->BitField1->setText(QStringLiteral("1000"));
             w->BitField2->setText(QStringLiteral("128"));
             return w->words(mp4, out);
         },
         "ffmpeg",
         "-nostdin -noautorotate -i MOVIE -b:v 1000k -r 25 -vcodec wmv2 -ar 44100 -acodec wmav2 -b:a 128k -ac 2 -f asf OUT"},
    };
    // Row 2 passes 22050 as the source's sound rate, which brings "-ar 44100" for MP3. Row 5
    // passes -1, meaning the movie has no sound, which drops tpad and adelay. Rows without a third
    // argument get no "-ar" for MP3.
    for (const Row& r : rows) {
        const QStringList words = r.make();
        ASSERT_FALSE(words.isEmpty());
        // Only the file name of the program is compared, since the first word may be a full path.
        EXPECT_EQ(QFileInfo(words.first()).fileName(), r.program);
        QStringList rest = words.mid(1);
        // Paths are swapped for placeholders as whole list elements. The odd folder's blanks
        // therefore never meet the space split of the expected text.
        for (QString& w : rest) {
            if (w == mp4) w = QStringLiteral("MOVIE");
            if (w == avi) w = QStringLiteral("AVI");
            if (w == out) w = QStringLiteral("OUT");
        }
        EXPECT_EQ(rest, r.words.split(QLatin1Char(' '))) << r.words.toStdString();
    }
    closeAll();
}

// ---------------------------------------------------------------- checks

TEST(EncodeChecks, ExportChecksInTheirOrder)
{
    const QString dir = oddFolder();
    const QString movie = movieIn(QStringLiteral("clip.mp4"));
    const QString out = QDir(dir).filePath(QStringLiteral("out.avi"));
    const QString gone = QDir(dir).filePath(QStringLiteral("gone/out.avi"));
    const QString missing = QDir(dir).filePath(QStringLiteral("missing.mp4"));

    Window4e* e = freshTool<Window4e>();
    // Cleared so that the first step meets an empty destination; what a fresh form holds there is
    // not relied on.
    e->OutField1->clear();
    // The lambda captures the field and the string literal's pointer. The literal lives for the
    // whole program, so the step may run later.
    auto set = [](QLineEdit* f, const char* t) { return [f, t] { f->setText(QString::fromUtf8(t)); }; };
    const auto nothing = [] {};
    // The order shown is the order of the checks. A bit rate of "0" counts as unset, while "00" is
    // out of range. The range checks (300–5000 picture, 70–400 sound) all come before the
    // whole-number checks: "300x" still gets the sound range message while the sound rate is 401.
    // The destination checks come after the encoder and popup choices, and the movie path is
    // checked last.
    runSteps(e, {
        {nothing, "Please set the file destination."},
        {[&] { e->OutField1->setText(out); }, "Please set a video bitrate."},
        {set(e->BitField1, "0"), "Please set a video bitrate."},
        {set(e->BitField1, "00"), "The video bitrate you have entered is invalid."},
        {set(e->BitField1, "299"), "The video bitrate you have entered is invalid."},
        {set(e->BitField1, "5001"), "The video bitrate you have entered is invalid."},
        {set(e->BitField1, "5000"), "Please set an audio bitrate."},
        {set(e->BitField2, "0"), "Please set an audio bitrate."},
        {set(e->BitField2, "69"), "The audio bitrate you have entered is invalid."},
        {set(e->BitField2, "401"), "The audio bitrate you have entered is invalid."},
        {set(e->BitField1, "300x"), "The audio bitrate you have entered is invalid."},
        {set(e->BitField2, "70.5"), "Pelase enter an integer"},
        {set(e->BitField1, "300"), "Please enter an integer"},
        {set(e->BitField2, "400"), "Please select a video encoder."},
        {[&] { e->RadioButton1[1]->click(); }, "Please select an audio encoder."},
        {[&] { e->RadioButton2[1]->click(); }, "Please choose a frame rate."},
        {[&] { e->PopupMenu1->setCurrentIndex(3); }, "Please choose an audio sampling rate."},
        {[&] { e->RadioButton2[0]->click(); }, "Please choose an audio encoding mode."},
        {[&] { e->PopupMenu3->setCurrentIndex(1); }, "The path to the selected movie is invalid."},
        {[&] { e->OutField1->setText(gone); }, "The selected export folder does not exist"},
        {[&] { e->OutField1->setText(QStringLiteral("out.avi")); }, "The path to export folder is invalid."},
        {[&] {
             e->OutField1->setText(out);
             e->InputField1->setText(missing);
         },
         "The selected movie does not exist."},
        {[&] {
             e->RadioButton2[1]->click();
             // Index 13 is 192,000 Hz, above AAC's limit. Index 12 is accepted in the next step.
             e->PopupMenu2->setCurrentIndex(13);
             e->InputField1->setText(movie);
         },
         "AAC sound can be made at 96,000 Hz at most. Please choose a lower sampling rate."},
        {[&] {
             e->PopupMenu2->setCurrentIndex(12);
             // The "sub" folder must exist for "sub/../clip.mp4" to resolve. The destination check
             // has to see through the ".." to recognise the movie itself.
             QDir().mkpath(QDir(dir).filePath(QStringLiteral("sub")));
             e->OutField1->setText(QDir(dir).filePath(QStringLiteral("sub/../clip.mp4")));
         },
         "The destination cannot be the selected movie."},
    });

    Window4f* f = freshTool<Window4f>();
    // The FLV form has no picture bit rate, so its checks start at the sound rate and go on to the
    // two quantizer popups. Index 1 (8,000 Hz) and index 10 are both refused, and index 2 (11,025
    // Hz) passes. qmin 31 with qmax 1 is then refused until qmax is also 31.
    runSteps(f, {
        {[&] { f->OutField1->setText(QDir(dir).filePath(QStringLiteral("out.flv"))); }, "Please set an audio bitrate."},
        {set(f->BitField1, "0"), "Please set an audio bitrate."},
        {set(f->BitField1, "00"), "The audio bitrate you have entered is invalid."},
        {set(f->BitField1, "401"), "The audio bitrate you have entered is invalid."},
        {set(f->BitField1, "70k"), "Please enter an integer"},
        {set(f->BitField1, "400"), "Please choose a frame rate."},
        {[&] { f->PopupMenu1->setCurrentIndex(1); }, "Please choose an audio sampling rate."},
        {[&] { f->PopupMenu2->setCurrentIndex(1); }, "Please choose a minimum quantizer value."},
        {[&] { f->PopupMenuQ1->setCurrentIndex(31); }, "Please choose a maximum quantizer value."},
        {[&] { f->PopupMenuQ2->setCurrentIndex(1); }, "The path to the selected movie is invalid."},
        {[&] { f->InputField1->setText(missing); }, "The selected movie does not exist."},
        {[&] { f->InputField1->setText(movie); },
         "FLV sound can be made at 11,025, 22,050, 44,100 or 48,000 Hz only. Please choose one of these sampling rates."},
        {[&] { f->PopupMenu2->setCurrentIndex(10); },
         "FLV sound can be made at 11,025, 22,050, 44,100 or 48,000 Hz only. Please choose one of these sampling rates."},
        {[&] { f->PopupMenu2->setCurrentIndex(2); },
         "The minimum quantizer value cannot be greater than the maximum quantizer value."},
        {[&] {
             f->PopupMenuQ2->setCurrentIndex(31);
             f->OutField1->setText(movie);
         },
         "The destination cannot be the selected movie."},
    });

    Window4h* h = freshTool<Window4h>();
    // The WMV form caps the picture rate at 4,000 and wants at least 70 for sound. "70 " with a
    // trailing blank fails as a non-integer. Index 10 is above 48,000 Hz, while index 8 (44,100
    // Hz) passes.
    runSteps(h, {
        {[&] { h->OutField1->setText(QDir(dir).filePath(QStringLiteral("out.wmv"))); }, "Please set a video bitrate."},
        {set(h->BitField1, "4001"), "The video bitrate you have entered is invalid."},
        {set(h->BitField1, "4000"), "Please set an audio bitrate."},
        {set(h->BitField2, "69"), "The audio bitrate you have entered is invalid."},
        {set(h->BitField2, "70"), "Please choose a frame rate."},
        {set(h->BitField1, "300.0"), "Please enter an integer"},
        {[&] {
             h->BitField1->setText(QStringLiteral("300"));
             h->BitField2->setText(QStringLiteral("70 "));
         },
         "Please enter an integer"},
        {set(h->BitField2, "400"), "Please choose a frame rate."},
        {[&] { h->PopupMenu1->setCurrentIndex(8); }, "Please choose an audio sampling rate."},
        {[&] {
             h->PopupMenu2->setCurrentIndex(10);
             h->InputField1->setText(movie);
         },
         "WMV sound can be made at 48,000 Hz at most. Please choose a lower sampling rate."},
    });
    // No step above got past the checks, so no progress window was ever opened.
    EXPECT_EQ(ProgressBar4E::existing(), nullptr);
    EXPECT_EQ(ProgressBar4F::existing(), nullptr);
    EXPECT_EQ(ProgressBar4H::existing(), nullptr);
    closeAll();
}

// Sound files without pictures (an MP3, a WAV, an MP3 whose only picture is its cover) are refused
// with either picture codec before anything runs; nothing is written.
TEST(EncodeChecks, SoundWithoutPicturesIsRefusedBeforeAnythingRuns)
{
    Recorder rec;
    const QString dir = oddFolder();
    const QString out = QDir(dir).filePath(QStringLiteral("no pictures.avi"));
    // The helper is expected to make exactly the three files the comment above names. The loop
    // tries each of them with both picture codecs.
    const QStringList files = makeSoundOnlyFiles(dir);
    ASSERT_EQ(files.size(), 3);
    for (const QString& movie : files)
        for (const int video : {0, 1}) {
            SCOPED_TRACE(QFileInfo(movie).fileName().toStdString() + (video ? ", Xvid" : ", FFmpeg"));
            rec.messages.clear();
            // The third argument picks MP3 sound, as in the shape test, where it receives the mp3
            // flag.
            Window4e* e = aviForm(movie, out, true);
            e->RadioButton1[video]->click();
            e->CreateButton1->click();
            EXPECT_EQ(rec.messages, QStringList{QStringLiteral("The selected movie has no picture track.")});
            EXPECT_FALSE(ProgressBar4E::existing());
            EXPECT_FALSE(QFileInfo::exists(out));
            EXPECT_FALSE(leftTemporaries(dir));
        }
    closeAll();
}

TEST(EncodeChecks, MissingProgramIsToldAndNothingRuns)
{
    // The form is filled completely, so the only thing left to fail is finding the program.
    const QString movie = movieIn(QStringLiteral("clip.mp4"));
    Window4h* h = freshTool<Window4h>();
    h->OutField1->setText(QDir(oddFolder()).filePath(QStringLiteral("none.wmv")));
    h->InputField1->setText(movie);
    h->BitField1->setText(QStringLiteral("1000"));
    h->BitField2->setText(QStringLiteral("128"));
    h->PopupMenu1->setCurrentIndex(3);
    h->PopupMenu2->setCurrentIndex(8);
    const QByteArray path = qgetenv("PATH");
    // PATH holds only the test home, where no ffmpeg lies. It is restored right after the click
    // because the program is looked up during the click, and later tests need the real PATH.
    qputenv("PATH", QFile::encodeName(StartedProgram::home()->home()));
    Recorder rec;
    h->CreateButton1->click();
    qputenv("PATH", path);
    EXPECT_EQ(rec.messages, QStringList{QStringLiteral("The program ffmpeg cannot be found.")});
    EXPECT_EQ(ProgressBar4H::existing(), nullptr);
    // The size-poll timer must not start when no job starts.
    EXPECT_FALSE(h->Timer1->isActive());
    closeAll();
}

// ---------------------------------------------------------------- hand-offs and the information icon

TEST(EncodeHandOffs, FillTheWindowAndKeepItsChoices)
{
    tools::Movie m;
    m.path = QStringLiteral("/movies/a.mkv");
    // cells hold seven display facts, which end up in the tool's StatField entries in this order.
    m.cells = QStringList{"Matroska", "00:00:02", "160 x 120", "4:3", "25", "300 Kbps", "30 KB"};
    m.sizeBytes = QStringLiteral("30720");
    closeAll();
    // closeAll first, so that handOff6 has to open a new window rather than find one.
    tools::handOff6(m);
    Window4f* f = Window4f::existing();
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->isVisible());
    f->PopupMenu1->setCurrentIndex(2);
    m.path = QStringLiteral("/movies/b.avi");
    m.sizeBytes = QStringLiteral("99");
    // A second hand-off refills the same window. The path and size change, while the user's
    // frame-rate choice and the unchanged cells stay.
    tools::handOff6(m);
    EXPECT_EQ(Window4f::existing(), f);
    EXPECT_EQ(f->InputField1->text(), QStringLiteral("/movies/b.avi"));
    EXPECT_EQ(f->DataSize1->text(), QStringLiteral("99"));
    EXPECT_EQ(f->StatField[6]->text(), QStringLiteral("30 KB"));
    EXPECT_EQ(f->PopupMenu1->currentIndex(), 2);
    tools::handOff5(m);
    tools::handOff8(m);
    EXPECT_EQ(Window4e::existing()->StatField[0]->text(), QStringLiteral("Matroska"));
    EXPECT_EQ(Window4h::existing()->DataSize1->text(), QStringLiteral("99"));

    // The icon: a release toggles the information panel with the window's eight facts.
    auto* icon = static_cast<PictureCanvas*>(Window4e::existing()->Canvas1);
    // The same MouseUp signal both opens and closes the panel. The panel shows the path in
    // MovieText0 and the last cell in MovieText7.
    emit icon->MouseUp(QPoint(2, 2));
    ASSERT_TRUE(Window6::existing());
    EXPECT_EQ(Window6::existing()->MovieText0->text(), QStringLiteral("/movies/b.avi"));
    EXPECT_EQ(Window6::existing()->MovieText7->text(), QStringLiteral("30 KB"));
    emit icon->MouseUp(QPoint(2, 2));
    // Closing is deferred, so the panel only disappears once flushDeletes has run.
    flushDeletes();
    EXPECT_EQ(Window6::existing(), nullptr);
    // The main window's WinField6 reads "0" again once the panel is gone.
    EXPECT_EQ(Window1::instance()->WinField6->text(), QStringLiteral("0"));
    closeAll();
}

// ---------------------------------------------------------------- real jobs

namespace {
// Waits for the tool's DoneField1 or for its progress window to go; true when the job reported "1".
template <class W, class P>
bool waitForEnd(int ms = 120000)
{
    // The wait ends when the progress window closes or the time runs out. Either way, the result
    // comes only from DoneField1, so a job still running at the deadline counts as not done.
    waitFor([] { return P::existing() == nullptr; }, ms);
    return W::existing() && W::existing()->DoneField1->text() == QLatin1String("1");
}

QString streamOf(const QStringList& facts, const char* type)
{
    // Returns the first stream line of the wanted type, or an empty string, which makes the
    // callers' contains() checks fail.
    for (const QString& s : facts)
        if (s.contains(QStringLiteral("codec_type=%1").arg(QLatin1String(type)))) return s;
    return {};
}
} // namespace

TEST(EncodeJobs, AviWithMp3AndAacPlaysTheMoviesPictures)
{
    Recorder rec;
    const QString dir = oddFolder();
    const QString avi = movieIn(QStringLiteral("clip.avi"), 2, QStringLiteral("160x120"), {"-c:v", "mpeg4", "-c:a", "mp3"});
    const QString mp4 = movieIn(QStringLiteral("clip.mp4"));
    struct Row { QString movie; int video, audio, fps; QString out, codec, tag, audioCodec, rate, frameRate; };
    // The output names start with "-y" and hold quotes or $(...), so they would be misread if
    // passed to ffmpeg or a shell as options or unquoted words. The first row gives MPEG-4 with
    // the FMP4 tag and MP3 at 25 fps (index 3). The second gives Xvid with AAC at 30000/1001 fps
    // (index 4).
    const Row rows[] = {
        {avi, 0, 0, 3, QStringLiteral("-y mp3 'a'.avi"), "mpeg4", "FMP4", "mp3", "44100", "25/1"},
        {mp4, 1, 1, 4, QStringLiteral("-y aac $(x).avi"), "mpeg4", "xvid", "aac", "22050", "30000/1001"},
    };
    for (const Row& r : rows) {
        Window4e* e = freshTool<Window4e>();
        const QString out = QDir(dir).filePath(r.out);
        e->OutField1->setText(out);
        e->InputField1->setText(r.movie);
        e->RadioButton1[r.video]->click();
        e->RadioButton2[r.audio]->click();
        e->PopupMenu1->setCurrentIndex(r.fps);
        e->PopupMenu3->setCurrentIndex(1);
        e->PopupMenu2->setCurrentIndex(5);   // 22,050 Hz: AAC makes at most 103 kbit/s of a channel
        e->BitField2->setText(QStringLiteral("96"));
        e->BitField1->setText(QStringLiteral("800"));
        e->CreateButton1->click();
        ASSERT_TRUE(ProgressBar4E::existing()) << rec.messages.join(QStringLiteral("; ")).toStdString();
        EXPECT_TRUE((waitForEnd<Window4e, ProgressBar4E>())) << rec.messages.join(QStringLiteral("; ")).toStdString();
        const QStringList facts = probe(out);
        const QString v = streamOf(facts, "video"), a = streamOf(facts, "audio");
        EXPECT_TRUE(v.contains(QStringLiteral("codec_name=") + r.codec)) << v.toStdString();
        EXPECT_TRUE(v.contains(QStringLiteral("codec_tag_string=") + r.tag)) << v.toStdString();
        EXPECT_TRUE(v.contains(QStringLiteral("r_frame_rate=") + r.frameRate)) << v.toStdString();
        EXPECT_TRUE(a.contains(QStringLiteral("codec_name=") + r.audioCodec)) << a.toStdString();
        // Only the AAC row checks the rate. MP3 sound may be resampled to 44,100 Hz
        // (mp3Rate(22050) is 44100).
        if (r.audio == 1) EXPECT_TRUE(a.contains(QStringLiteral("sample_rate=") + r.rate)) << a.toStdString();
        EXPECT_GE(distinctFrames(out), 40) << r.out.toStdString();   // 2 s at 25 fps: moving, not one still
    }
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join(QStringLiteral("; ")).toStdString();
    EXPECT_FALSE(leftTemporaries(dir));
    EXPECT_TRUE(noCanary());
    closeAll();
}

// A turned movie comes out upright at the size it is shown, with MP3 and AAC sound. The AVI carries
// no matrix: its stored pixels are judged.
TEST(EncodeJobs, AviOfATurnedMovieIsUpright)
{
    Recorder rec;
    const QString dir = oddFolder();
    struct Row { const char* name; Matrix matrix; const char* corners; int audio; };
    // Each matrix is applied to a movie whose four corners have different colours. corners lists
    // the colours expected in the upright output. The last row repeats the clockwise turn with AAC
    // sound.
    const Row rows[] = {
        {"clockwise", {0, 1, -1, 0}, "white red blue green", 0},
        {"upside down", {-1, 0, 0, -1}, "blue white green red", 0},
        {"anticlockwise", {0, -1, 1, 0}, "green blue red white", 0},
        {"mirrored", {-1, 0, 0, 1}, "green red blue white", 0},
        {"clockwise", {0, 1, -1, 0}, "white red blue green", 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.name) + (r.audio ? " aac" : " mp3"));
        const QString movie = QDir(dir).filePath(QStringLiteral("turned %1.mov").arg(QString::fromLatin1(r.name)));
        if (!QFileInfo::exists(movie)) ASSERT_TRUE(makeMencoderCornerMovie(movie, r.matrix));
        Window4e* e = freshTool<Window4e>();
        const QString out = QDir(dir).filePath(QStringLiteral("upright %1.avi").arg(QString::fromLatin1(r.name)));
        // Removed first so that a file left by an earlier run cannot pass the checks by itself.
        QFile::remove(out);
        e->OutField1->setText(out);
        e->InputField1->setText(movie);
        e->RadioButton1[0]->click();
        e->RadioButton2[r.audio]->click();
        e->PopupMenu1->setCurrentIndex(3);
        e->PopupMenu3->setCurrentIndex(1);
        e->PopupMenu2->setCurrentIndex(5);   // 22,050 Hz: AAC makes at most 103 kbit/s of a channel
        e->BitField2->setText(QStringLiteral("96"));
        e->BitField1->setText(QStringLiteral("800"));
        e->CreateButton1->click();
        ASSERT_TRUE(ProgressBar4E::existing()) << rec.messages.join(QStringLiteral("; ")).toStdString();
        EXPECT_TRUE((waitForEnd<Window4e, ProgressBar4E>())) << rec.messages.join(QStringLiteral("; ")).toStdString();
        const QImage frame = storedPicture(out, QDir(dir).filePath(QStringLiteral("frame.png")));
        // A quarter turn (matrix.a == 0) swaps width and height, so 160x120 comes out 120x160. A
        // half turn or a mirror keeps the size.
        EXPECT_EQ(QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height()), r.matrix.a ? "160x120" : "120x160");
        EXPECT_EQ(corners(frame), r.corners);
    }
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join(QStringLiteral("; ")).toStdString();
    closeAll();
}

// xAVI (MP3 and AAC sound), xFLV and xWMV on movies whose pixels are not square or that are turned
// (a right angle or not): each new movie shows the shape players
// show of the movie (its stored size widened by the pixel shape it stores), turned to the nearest
// right angle by the export itself.
TEST(EncodeJobs, ExportsKeepTheShapePlayersShow)
{
    Recorder rec;
    const QString dir = oddFolder();
    enum Tool { AviMp3, AviAac, Flv, Wmv };
    // Every shaped movie goes through all four exports. The MP3 variant reads its own source file
    // (named with " mp3") made with MP3 sound, and the other three share the plain one.
    for (const ShapedMovie& m : shapedMovies())
        for (Tool tool : {AviMp3, AviAac, Flv, Wmv}) {
            const char* names[] = {"xAVI MP3", "xAVI AAC", "xFLV", "xWMV"};
            SCOPED_TRACE(std::string(m.name) + ": " + names[tool]);
            const bool mp3 = tool == AviMp3;
            const QString movie = QDir(dir).filePath(QStringLiteral("%1%2.mov").arg(QString::fromLatin1(m.name), mp3 ? " mp3" : ""));
            if (!QFileInfo::exists(movie)) ASSERT_TRUE(makeShapedMovie(movie, m, mp3));
            // Each tool reuses one output name and deletes it before the run, so only this run's
            // file is measured.
            const QString out = QDir(dir).filePath(QStringLiteral("shape.%1").arg(tool == Flv ? "flv" : tool == Wmv ? "wmv" : "avi"));
            QFile::remove(out);
            rec.messages.clear();
            bool done = false;
            if (tool == AviMp3 || tool == AviAac) {
                aviForm(movie, out, mp3)->CreateButton1->click();
                done = waitForEnd<Window4e, ProgressBar4E>();
            } else if (tool == Flv) {
                flvForm(movie, out)->CreateButton1->click();
                done = waitForEnd<Window4f, ProgressBar4F>();
            } else {
                wmvForm(movie, out)->CreateButton1->click();
                done = waitForEnd<Window4h, ProgressBar4H>();
            }
            ASSERT_TRUE(done) << rec.messages.join(QStringLiteral("; ")).toStdString();
            EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join(QStringLiteral("; ")).toStdString();
            const ShownLook made = shownLook(out);
            ASSERT_TRUE(made.read);
            // The export must turn the pictures itself and leave no rotation for players to apply.
            EXPECT_EQ(made.rotation, 0);
            EXPECT_TRUE(sameShape(made.shown(), m.shown)) << made.stored.width() << "x" << made.stored.height() << " at "
                                                          << made.sarNum << ":" << made.sarDen;
            // The picture is taken at 0.5 s. Movies whose turn is a quarter turn give the
            // clockwise corner order, and all others give the unturned one.
            const QImage frame = storedPicture(out, QDir(dir).filePath(QStringLiteral("frame.png")), 0.5);
            EXPECT_EQ(corners(frame), m.quarter() ? "white red blue green" : "red green white blue");
        }
    EXPECT_FALSE(leftTemporaries(dir));
    closeAll();
}

TEST(EncodeJobs, FlvAndWmvFromTheMovieWithTheChosenRates)
{
    Recorder rec;
    const QString dir = oddFolder();
    const QString movie = movieIn(QStringLiteral("clip.mp4"));
    // The name starts with "-y" and holds a ";" and quotes. A file is written there first so that
    // the overwrite question is asked.
    const QString flv = QDir(dir).filePath(QStringLiteral("-y deint; 'f'.flv"));
    QFile::remove(flv);
    ASSERT_TRUE(writeFile(flv, "kept"));

    Window4f* f = freshTool<Window4f>();
    f->OutField1->setText(flv);
    f->InputField1->setText(movie);
    f->DataSize1->setText(QString::number(QFileInfo(movie).size()));
    f->CheckBox1->setChecked(true);
    // Index 5 gives 30 fps and, on the sound popup, 22,050 Hz. qmin 2 with qmax 20 passes the
    // order check.
    f->PopupMenu1->setCurrentIndex(5);
    f->PopupMenu2->setCurrentIndex(5);
    f->PopupMenuQ1->setCurrentIndex(2);
    f->PopupMenuQ2->setCurrentIndex(20);
    f->BitField1->setText(QStringLiteral("96"));
    // An existing destination: the default answer keeps it and runs nothing.
    f->CreateButton1->click();
    // With no answers queued, the recorder gives the default answer, which keeps the file: no job
    // starts and the bytes stay "kept".
    ASSERT_EQ(rec.confirms.size(), 1);
    EXPECT_TRUE(rec.confirms.first().contains(QStringLiteral("already exists")));
    EXPECT_EQ(ProgressBar4F::existing(), nullptr);
    EXPECT_EQ(bytesOf(flv), QByteArray("kept"));
    // The queued 0 picks Replace on the next question.
    rec.answers = {0};   // Replace
    f->CreateButton1->click();
    ASSERT_TRUE(ProgressBar4F::existing());
    // The progress window takes its total size from the form's DataSize1, which is set to the
    // movie's byte count above.
    EXPECT_EQ(ProgressBar4F::existing()->DataSize2->text(), f->DataSize1->text());
    EXPECT_TRUE(f->Timer1->isActive());
    EXPECT_TRUE((waitForEnd<Window4f, ProgressBar4F>())) << rec.messages.join(QStringLiteral("; ")).toStdString();
    // The size-poll timer runs only while the job runs.
    EXPECT_FALSE(Window4f::existing()->Timer1->isActive());
    const QStringList ff = probe(flv);
    EXPECT_TRUE(streamOf(ff, "video").contains(QStringLiteral("codec_name=flv1"))) << ff.join(';').toStdString();
    EXPECT_TRUE(streamOf(ff, "video").contains(QStringLiteral("r_frame_rate=30/1")));
    EXPECT_TRUE(streamOf(ff, "audio").contains(QStringLiteral("sample_rate=22050")));
    EXPECT_GE(distinctFrames(flv), 50);

    const QString wmv = QDir(dir).filePath(QStringLiteral("-y w $(touch canary).wmv"));
    Window4h* h = freshTool<Window4h>();
    h->OutField1->setText(wmv);
    h->InputField1->setText(movie);
    h->DataSize1->setText(QString::number(QFileInfo(movie).size()));
    h->BitField1->setText(QStringLiteral("600"));
    h->BitField2->setText(QStringLiteral("96"));
    // Index 1 on both popups gives 24000/1001 fps and 8,000 Hz. Two channels come from the fixed
    // "-ac 2".
    h->PopupMenu1->setCurrentIndex(1);
    h->PopupMenu2->setCurrentIndex(1);
    h->CreateButton1->click();
    EXPECT_TRUE((waitForEnd<Window4h, ProgressBar4H>())) << rec.messages.join(QStringLiteral("; ")).toStdString();
    const QStringList wf = probe(wmv);
    EXPECT_TRUE(streamOf(wf, "video").contains(QStringLiteral("codec_name=wmv2"))) << wf.join(';').toStdString();
    EXPECT_TRUE(streamOf(wf, "video").contains(QStringLiteral("r_frame_rate=24000/1001")));
    EXPECT_TRUE(streamOf(wf, "audio").contains(QStringLiteral("codec_name=wmav2")));
    EXPECT_TRUE(streamOf(wf, "audio").contains(QStringLiteral("sample_rate=8000")));
    EXPECT_TRUE(streamOf(wf, "audio").contains(QStringLiteral("channels=2")));
    EXPECT_GE(distinctFrames(wmv), 40);

    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join(QStringLiteral("; ")).toStdString();
    EXPECT_FALSE(leftTemporaries(dir));
    EXPECT_TRUE(noCanary());
    closeAll();
}

TEST(EncodeJobs, CancelAndFailureLeaveTheDestinationAsItWas)
{
    Recorder rec;
    const QString dir = oddFolder();
    // A 20 s 640x360 movie at 4,000 kbit/s keeps the job running long enough to cancel it part way
    // through.
    const QString movie = movieIn(QStringLiteral("long.mp4"), 20, QStringLiteral("640x360"));
    const QString wmv = QDir(dir).filePath(QStringLiteral("kept.wmv"));
    ASSERT_TRUE(writeFile(wmv, "earlier export"));

    Window4h* h = freshTool<Window4h>();
    h->OutField1->setText(wmv);
    h->InputField1->setText(movie);
    h->DataSize1->setText(QString::number(QFileInfo(movie).size()));
    h->BitField1->setText(QStringLiteral("4000"));
    h->BitField2->setText(QStringLiteral("128"));
    h->PopupMenu1->setCurrentIndex(8);
    h->PopupMenu2->setCurrentIndex(8);
    h->CreateButton1->click();
    ProgressBar4H* p = ProgressBar4H::existing();
    ASSERT_TRUE(p);
    // The size poll filling DataSize1 shows that ffmpeg is writing. Cancelling only after that
    // tests a job that has really begun.
    ASSERT_TRUE(waitFor([&] { return !p->DataSize1->text().isEmpty(); }, 30000));   // the size poll sees the output grow
    // The pid is read before the cancel, while the job still exists.
    const qint64 pid = p->job()->pid();
    emit p->CanvasDel->MouseUp(QPoint(2, 2));
    EXPECT_FALSE(h->Timer1->isActive());
    // Signal 0 only tests whether the process still exists. kill fails once it has gone.
    EXPECT_TRUE(waitFor([&] { return ::kill(pid_t(pid), 0) != 0; }, 5000));
    EXPECT_TRUE(waitFor([&] { return !leftTemporaries(dir); }, 5000));
    // The earlier export survives because the job writes to a hidden temporary that is removed on
    // cancel.
    EXPECT_EQ(bytesOf(wmv), QByteArray("earlier export"));
    EXPECT_NE(h->DoneField1->text(), QStringLiteral("1"));
    EXPECT_TRUE(rec.messages.isEmpty());

    // A movie that is no movie: the failure is told, the destination stays.
    const QString broken = QDir(dir).filePath(QStringLiteral("broken.avi"));
    ASSERT_TRUE(writeFile(broken, QByteArray(4096, 'x')));
    Window4e* e = freshTool<Window4e>();
    // The xAVI form writes to the same .wmv destination. A failed AVI job must also leave that
    // file untouched.
    e->OutField1->setText(wmv);
    e->InputField1->setText(broken);
    e->RadioButton1[0]->click();
    e->RadioButton2[0]->click();
    e->PopupMenu1->setCurrentIndex(3);
    e->PopupMenu3->setCurrentIndex(2);
    e->BitField1->setText(QStringLiteral("800"));
    e->BitField2->setText(QStringLiteral("128"));
    e->CreateButton1->click();
    EXPECT_FALSE((waitForEnd<Window4e, ProgressBar4E>(60000)));
    // Exactly one message: the ffmpeg failure, with nothing added by the output check.
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_TRUE(rec.messages.first().startsWith(QStringLiteral("ffmpeg has failed"))) << rec.messages.first().toStdString();
    EXPECT_EQ(bytesOf(wmv), QByteArray("earlier export"));
    EXPECT_FALSE(leftTemporaries(dir));
    EXPECT_TRUE(noCanary());
    closeAll();
}

// ---------------------------------------------------------------- the new file is checked before "done"

namespace {
media::Facts facts(double picture, double sound)
{
    media::Facts f;
    f.readable = true;
    // A negative length means the stream is absent: its flag is false and its length 0. Present
    // sound is given 44,100 Hz, and the picture's third field is 0.
    f.picture = {picture >= 0, std::max(0.0, picture), 0};
    f.sound = {sound >= 0, std::max(0.0, sound), sound >= 0 ? 44100 : 0};
    return f;
}
} // namespace

TEST(OutputCheck, EachStreamAgainstTheSourcesOwn)
{
    using tools::Makes;
    media::Facts unreadable;
    struct Row { media::Facts source, output; Makes makes; QString problem; };
    // A stream passes when it is within 0.5 s or within 2 % of the source's. 5.6 against 6 (off by
    // 0.4 s) and 98.2 against 100 (off by 1.8 %) pass, but 97.5 against 100 fails. In the first
    // row, 5.48 against 6.01 is 0.53 s off, beyond both limits. Messages give lengths to one
    // decimal. A short stream in the source is allowed in the output too. Sound-only output
    // (Makes::Sound) is compared on sound alone.
    const Row rows[] = {
        {facts(6.01, 6.01), facts(5.48, 3.04), Makes::Movie,
         "The new file's sound lasts 3.0 s, its picture 5.5 s. The selected movie's sound lasts 6.0 s, its picture 6.0 s."},
        {facts(6, 6), facts(5.6, 6.4), Makes::Movie, ""},                   // within 0.5 s
        {facts(100, 100), facts(98.2, 100), Makes::Movie, ""},              // within 2 %
        {facts(100, 100), facts(97.5, 100), Makes::Movie,
         "The new file's sound lasts 100.0 s, its picture 97.5 s. The selected movie's sound lasts 100.0 s, its picture 100.0 s."},
        {facts(6, 3), facts(6, 3), Makes::Movie, ""},                       // the source's sound is short too
        {facts(6, -1), facts(6, -1), Makes::Movie, ""},                     // no sound in, none out
        {facts(6, 6), facts(6, -1), Makes::Movie, "The new file holds no sound."},
        {facts(6, 6), facts(-1, 6), Makes::Movie, "The new file holds no picture."},
        {facts(6, 6), unreadable, Makes::Movie, "The new file cannot be read."},
        {facts(6, 6), facts(-1, 6.02), Makes::Sound, ""},                   // a WAV against the sound
        {facts(6, 6), facts(-1, 2), Makes::Sound, "The new file's sound lasts 2.0 s. The selected movie's sound lasts 6.0 s."},
    };
    int n = 0;
    // The row index is printed with each failure, since the rows share one loop.
    for (const Row& r : rows) EXPECT_EQ(tools::outputProblem(r.source, r.output, r.makes), r.problem) << "row " << n++;
}

TEST(OutputCheck, StreamLengthsReadFromTheFilesPackets)
{
    // Sound half the picture, as an encoder that gave up on the sound leaves it.
    const QString half = QDir(oddFolder()).filePath(QStringLiteral("half.avi"));
    // Sound of 4 s against pictures of 8 s, at 25 fps, MPEG-4 and MP3.
    ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                                {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=8:size=160x120:rate=25", "-f",
                                 "lavfi", "-i", "sine=duration=4", "-c:v", "mpeg4", "-c:a", "mp3", half}),
              0);
    media::Facts f = media::streams(half);
    ASSERT_TRUE(f.readable);
    EXPECT_NEAR(f.picture.seconds, 8.0, 0.05);
    EXPECT_NEAR(f.sound.seconds, 4.0, 0.1);
    // MP3 in AVI carries 44,100 Hz here.
    EXPECT_EQ(f.sound.sampleRate, 44100);

    // A file cut off in the middle, as a killed encoder leaves it: its header still says 8 s.
    const QString cut = QDir(oddFolder()).filePath(QStringLiteral("cut.avi"));
    QByteArray bytes = bytesOf(half);
    // Half the bytes: the header still states the full length, so a length between 1 and 6 s shows
    // it was measured from the packets that remain.
    ASSERT_TRUE(writeFile(cut, bytes.left(bytes.size() / 2)));
    f = media::streams(cut);
    ASSERT_TRUE(f.readable);
    EXPECT_LT(f.picture.seconds, 6.0);
    EXPECT_GT(f.picture.seconds, 1.0);

    // A missing file reads as not readable.
    EXPECT_FALSE(media::streams(QDir(oddFolder()).filePath(QStringLiteral("none.avi"))).readable);
}

// The exports read the movie's first sound track; their check measures that track, not the one
// FFmpeg ranks best (here the second, marked to be played first), which would refuse an honest AVI.
TEST(OutputCheck, TheTrackTheExportReadsIsMeasured)
{
    Recorder rec;
    const QString dir = oddFolder();
    const QString movie = QDir(dir).filePath(QStringLiteral("two tracks.mkv"));
    // Three inputs: 4 s of pictures, a 2 s first sound track, and a 4 s 5.1 second track. The
    // first track's default flag is cleared and the second's set, so FFmpeg ranks the second best.
    ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                                {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=4:size=160x120:rate=25",
                                 "-f", "lavfi", "-i", "sine=duration=2", "-f", "lavfi", "-i",
                                 "sine=duration=4,aformat=channel_layouts=5.1", "-map", "0", "-map", "1", "-map", "2",
                                 "-c:v", "mpeg4", "-c:a", "ac3", "-disposition:a:0", "0", "-disposition:a:1", "default", movie}),
              0);
    // Without arguments the best-ranked track is measured (4 s). Given aviTracks, the first track
    // is measured (2 s), which is the one the export reads.
    EXPECT_NEAR(media::streams(movie).sound.seconds, 4.0, 0.1);
    EXPECT_NEAR(media::streams(movie, media::Lengths::Measured, nullptr, tools::aviTracks).sound.seconds, 2.0, 0.1);

    const QString out = QDir(dir).filePath(QStringLiteral("first track.avi"));
    aviForm(movie, out, true)->CreateButton1->click();
    ASSERT_TRUE(ProgressBar4E::existing()) << rec.messages.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE((waitForEnd<Window4e, ProgressBar4E>())) << rec.messages.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join(QStringLiteral("; ")).toStdString();
    // The output carries the first track's 2 s, and the output check accepted it because it
    // compares against that track.
    EXPECT_NEAR(media::streams(out).sound.seconds, 2.0, 0.15);
    closeAll();
}

TEST(OutputCheck, BrokenFileFailsTheJobAndTheDestinationStays)
{
    // A stand-in for ffmpeg, first on the path: it writes an AVI whose sound is half its picture
    // to the file named last, and exits 0.
    Recorder rec;
    // The real ffmpeg's path is found before PATH changes, so the script can call it by full path.
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    ASSERT_FALSE(ffmpeg.isEmpty());
    QTemporaryDir bin;
    const QString fake = bin.filePath(QStringLiteral("ffmpeg"));
    // The script keeps its last argument, the destination the job passes, and ignores the rest. It
    // writes 2 s of pictures with 1 s of sound there, and exits with status 0.
    ASSERT_TRUE(writeFile(fake, "#!/bin/sh\nfor a; do last=$a; done\n\"" + QFile::encodeName(ffmpeg)
                                    + "\" -loglevel error -y -f lavfi -i testsrc=duration=2:size=160x120:rate=25 -f lavfi -i "
                                      "sine=duration=1 -c:v mpeg4 -c:a mp3 -f avi \"$last\"\n"));
    // Owner read, write and execute, so the shell can run it.
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString dir = oddFolder();
    const QString movie = movieIn(QStringLiteral("clip.avi"), 2, QStringLiteral("160x120"), {"-c:v", "mpeg4", "-c:a", "mp3"});
    const QString dest = QDir(dir).filePath(QStringLiteral("-kept 'x'.avi"));
    ASSERT_TRUE(writeFile(dest, "earlier export"));
    Window4e* e = freshTool<Window4e>();
    e->OutField1->setText(dest);
    e->InputField1->setText(movie);
    e->RadioButton1[0]->click();
    e->RadioButton2[0]->click();
    e->PopupMenu1->setCurrentIndex(3);
    e->PopupMenu3->setCurrentIndex(1);
    e->BitField1->setText(QStringLiteral("800"));
    e->BitField2->setText(QStringLiteral("128"));
    const QByteArray path = qgetenv("PATH");
    // The script's folder comes first in PATH, so the job finds it before the real ffmpeg. PATH is
    // restored right after the click, where the program is looked up.
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    e->CreateButton1->click();
    qputenv("PATH", path);
    ASSERT_TRUE(ProgressBar4E::existing());
    EXPECT_FALSE((waitForEnd<Window4e, ProgressBar4E>(60000)));
    // ffmpeg exited 0, so only the output check can fail the job. The message quotes the
    // destination and gives the lengths of both files.
    EXPECT_EQ(rec.messages, QStringList{QStringLiteral("\"%1\" was not written. The new file's sound lasts 1.0 s, its picture 2.0 s. "
                                                       "The selected movie's sound lasts 2.0 s, its picture 2.0 s.").arg(dest)});
    EXPECT_EQ(bytesOf(dest), QByteArray("earlier export"));
    EXPECT_FALSE(leftTemporaries(dir));
    EXPECT_TRUE(noCanary());
    closeAll();
}

// ---------------------------------------------------------------- MP3 at every source rate

TEST(EncodeJobs, Mp3SoundAndPictureAgreeAtEverySourceRate)
{
    Recorder rec;
    const QString dir = oddFolder();
    // PCM in Matroska at each rate, and AAC in MP4, whose edit list hides the encoder's priming
    // (0.13 s of it at 8 kHz).
    struct Row { int rate; const char* file; QStringList codecs; };
    const QStringList pcm{"-c:v", "mpeg4", "-c:a", "pcm_s16le"}, aac{"-c:v", "mpeg4", "-c:a", "aac"};
    // Every rate goes through the same MP3 export. The AAC row hides its priming behind the MP4
    // edit list, which the export must honour to keep the sound in step with the pictures.
    const Row rows[] = {{8000, "mkv", pcm},  {11025, "mkv", pcm}, {22050, "mkv", pcm}, {44100, "mkv", pcm},
                        {48000, "mkv", pcm}, {88200, "mkv", pcm}, {96000, "mkv", pcm}, {8000, "mp4", aac}};
    for (const Row& r : rows) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(r.rate).arg(QLatin1String(r.file)).toStdString());
        const QString movie = movieIn(QStringLiteral("rate %1.%2").arg(r.rate).arg(QLatin1String(r.file)), 2,
                                      QStringLiteral("160x120"), r.codecs + QStringList{"-ar", QString::number(r.rate)});
        const QString out = QDir(dir).filePath(QStringLiteral("mp3 %1 %2.avi").arg(r.rate).arg(QLatin1String(r.file)));
        Window4e* e = freshTool<Window4e>();
        e->OutField1->setText(out);
        e->InputField1->setText(movie);
        e->RadioButton1[0]->click();
        e->RadioButton2[0]->click();
        e->PopupMenu1->setCurrentIndex(3);
        e->PopupMenu3->setCurrentIndex(1);
        e->BitField1->setText(QStringLiteral("300"));
        e->BitField2->setText(QStringLiteral("96"));
        e->CreateButton1->click();
        ASSERT_TRUE((waitForEnd<Window4e, ProgressBar4E>())) << rec.messages.join(QStringLiteral("; ")).toStdString();
        const media::Facts f = media::streams(out);
        // The two streams must end within 0.1 s of each other and of the movie's 2 s.
        EXPECT_NEAR(f.sound.seconds, f.picture.seconds, 0.1);
        EXPECT_NEAR(f.picture.seconds, 2.0, 0.1);
        // MP3 in the AVI comes out at 32,000, 44,100 or 48,000 Hz only, whatever the source rate.
        EXPECT_TRUE(QList<int>({32000, 44100, 48000}).contains(f.sound.sampleRate)) << f.sound.sampleRate;
    }
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join(QStringLiteral("; ")).toStdString();
    closeAll();
}

TEST(EncodeWords, Mp3RatesLameAndAviCarry)
{
    struct Row { int source, made; };
    // 0 means no "-ar" is added: either the rate is unknown (0) or it is kept as it is (32,000,
    // 44,100, 48,000). Rates below 32,000 go up to 44,100, and rates above 48,000 come down to
    // 48,000.
    const Row rows[] = {{0, 0},         {8000, 44100},  {11025, 44100}, {22050, 44100}, {32000, 0},
                        {44100, 0},     {48000, 0},     {64000, 48000}, {88200, 48000}, {96000, 48000}, {192000, 48000}};
    for (const Row& r : rows) EXPECT_EQ(tools::mp3Rate(r.source), r.made) << r.source;
    // Constant mode at a kept rate gives only the codec and bit rate. Average mode adds "-abr 1",
    // and 11,025 Hz adds "-ar 44100".
    EXPECT_EQ(tools::ffmpegMp3(tools::Mp3Mode::Constant, QStringLiteral("128"), 48000),
              (QStringList{"-c:a", "libmp3lame", "-b:a", "128k"}));
    EXPECT_EQ(tools::ffmpegMp3(tools::Mp3Mode::Average, QStringLiteral("96"), 11025),
              (QStringList{"-c:a", "libmp3lame", "-b:a", "96k", "-abr", "1", "-ar", "44100"}));
}
