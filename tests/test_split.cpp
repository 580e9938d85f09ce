// The split tools: their texts, checks and names, avisplit, and one real split per tool.
#include "core/WindowP.h"
#include "import/MediaProbe.h"
#include "tools/launch/HandOffs.h"
#include "tools/split/ProgressBar4K.h"
#include "jobs/Reasons.h"
#include "jobs/ProcessGuard.h"
#include "tools/split/SplitProgress.h"
#include "jobs/StatusText.h"
#include "platform/Programs.h"
#include "platform/Files.h"
#include "media/Media.h"
#include "support/Decoding.h"
#include "support/SplitRun.h"
#include "support/TestSupport.h"
#include "tools/common/OutputCheck.h"
#include "tools/split/SplitRules.h"
#include "tools/split/Window4j.h"
#include "tools/split/Window4k.h"
#include "tools/split/Window4l.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new StartedProgram);

constexpr qint64 kMiB = 1024 * 1024;

// A movie of a few MB (noisy frames, five key frames a second) so that 1 MB parts make several.
bool makeLargeMovie(const QString& path)
{
    return makeMovie(path, 3, QStringLiteral("320x240"),
                     {QStringLiteral("-vf"), QStringLiteral("noise=alls=30:allf=t"), QStringLiteral("-c:v"),
                      QStringLiteral("mpeg4"), QStringLiteral("-q:v"), QStringLiteral("3"), QStringLiteral("-g"),
                      QStringLiteral("5")});
}

QStringList partsOf(const QString& first)
{
    QStringList found;
    for (int n = 1; n < 100; ++n)
        if (QFileInfo::exists(jobs::partName(first, n))) found << jobs::partName(first, n);
    return found;
}

QString avisplitPath() { return programs::resourcesDir() + QStringLiteral("/avisplit"); }

} // namespace

// ---- Texts, counts and checks ----

TEST(SplitTexts, SizeSentences)
{
    const struct { qint64 bytes; const char* text; } rows[] = {
        {700 * kMiB, "The original file size is 700.0 MB"},
        {1000 * kMiB, "The original file size is 1,000.0 MB"},
        {1234567890, "The original file size is 1,177.38 MB"},
        {kMiB / 2, "The original file size is .5 MB"},
        {0, "The original file size is 0.0 MB"},
    };
    for (const auto& r : rows) EXPECT_EQ(split::sizeSentence(QString::number(r.bytes)), QString::fromUtf8(r.text)) << r.bytes;
    EXPECT_EQ(split::sizeSentence(QString()), QStringLiteral("The original file size is 0.0 MB"));
}

TEST(SplitTexts, DurationSentences)
{
    const struct { double d; const char* text; } rows[] = {
        {42.7, "This movie has about 42 seconds in duration (00:00:42)"},
        {59.9, "This movie has about 59 seconds in duration (00:00:59)"},
        {60, "This movie has about 60 seconds in duration (00:01:00)"},
        {3599.9, "This movie has about 3599 seconds in duration (00:59:59)"},
        {3600, "This movie has about 3600 seconds in duration (01:00:00)"},
        {3725.4, "This movie has about 3725 seconds in duration (01:02:05)"},
        {86399, "This movie has about 86399 seconds in duration (23:59:59)"},
        {86400, "This movie has about 86400 seconds in duration (?)"},
        {0, "This movie has about 0 seconds in duration (00:00:00)"},
    };
    for (const auto& r : rows) EXPECT_EQ(split::durationSentence(r.d), QString::fromUtf8(r.text)) << r.d;
    EXPECT_EQ(split::durationValue(0), QStringLiteral("0"));
    EXPECT_EQ(split::durationValue(42.7), QStringLiteral("42.7"));
}

TEST(SplitTexts, Previews)
{
    const QString b700 = QString::number(700 * kMiB);
    const struct { QString bytes, field; const char* sentence; } rows[] = {
        {b700, "350", "The file would be split into 2 clips."},
        {b700, "700", "The file would be split into 1 clips."},
        {QString::number(700 * kMiB + 1), "350", "The file would be split into 3 clips."},
        {b700, "00", "The file would be split into INF clips."},
        {"0", "00", "The file would be split into NAN clips."},
        {"", "100", "The file would be split into 0 clips."},
        {b700, "0", ""},
        {b700, "", ""},
        {b700, "abc", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(split::preview(r.field, split::sizeCount(r.bytes, r.field)).sentence, QString::fromUtf8(r.sentence))
            << r.bytes.toStdString() << " / " << r.field.toStdString();
    // The count field: the count as text, untouched for "0", emptied for no number.
    EXPECT_EQ(split::preview(QStringLiteral("60"), split::durationCount(QStringLiteral("250"), QStringLiteral("60"))).count,
              QStringLiteral("5"));
    EXPECT_TRUE(split::preview(QStringLiteral("0"), 0).keepCount);
    const split::Preview none = split::preview(QString(), 0);
    EXPECT_FALSE(none.keepCount);
    EXPECT_TRUE(none.count.isEmpty());
}

TEST(SplitChecks, SizeAndDurationTables)
{
    const QString b700 = QString::number(700 * kMiB);
    const QString invalid = QStringLiteral("The split size you have entered is invalid.");
    auto size = [](const QString& field, const QString& bytes) {
        return split::checkSizeSplit(field, bytes, split::preview(field, split::sizeCount(bytes, field)).sentence);
    };
    EXPECT_EQ(size(QString(), b700), QStringLiteral("Please set a split size."));
    EXPECT_EQ(size(QStringLiteral("350"), b700), QString());
    for (const char* field : {"700", "701", "0", "00", "-5", "abc"}) EXPECT_EQ(size(QString::fromLatin1(field), b700), invalid) << field;
    EXPECT_EQ(size(QStringLiteral("00"), QStringLiteral("0")), invalid);   // 0 / 0
    EXPECT_EQ(size(QStringLiteral("1"), QString()), invalid);              // no recorded size
    // A preview left from another field text still refuses.
    EXPECT_EQ(split::checkSizeSplit(QStringLiteral("350"), b700, split::previewText(INFINITY)), invalid);

    const QString bad = QStringLiteral("The duration you have entered is invalid.");
    auto dur = [](const QString& field, const QString& duration) {
        return split::checkDurationSplit(field, duration,
                                         split::preview(field, split::durationCount(duration, field)).sentence);
    };
    EXPECT_EQ(dur(QString(), QStringLiteral("250")), QStringLiteral("Please set a duration."));
    EXPECT_EQ(dur(QStringLiteral("60"), QStringLiteral("250")), QString());
    EXPECT_EQ(dur(QStringLiteral("100"), QStringLiteral("100.4")), QString());
    for (const char* field : {"100", "150", "0", "00", "-1", "x"}) EXPECT_EQ(dur(QString::fromLatin1(field), QStringLiteral("100")), bad) << field;
    EXPECT_EQ(dur(QStringLiteral("10"), QStringLiteral("0")), bad);   // a movie the media layer cannot read
    EXPECT_EQ(dur(QStringLiteral("00"), QStringLiteral("0")), bad);
}

TEST(SplitNames, Parts)
{
    const struct { const char* dest; const char* first; const char* second; } mkv[] = {
        {"Movie.mkv", "Movie-001.mkv", "Movie-002.mkv"},
        {"Movie", "Movie-001", "Movie-002"},
        {"x.avi", "x-001.avi", "x-002.avi"},
        {"t.tar.mkv", "t.tar-001.mkv", "t.tar-002.mkv"},
        {"a%db.mkv", "a1b.mkv", "a2b.mkv"},
        {"a%03db.mkv", "a001b.mkv", "a002b.mkv"},
        {"a%5db.mkv", "a    1b.mkv", "a    2b.mkv"},
        {"p%q.mkv", "p%q-001.mkv", "p%q-002.mkv"},
    };
    for (const auto& r : mkv) {
        EXPECT_EQ(split::mkvPartName(QString::fromUtf8(r.dest), 1), QString::fromUtf8(r.first)) << r.dest;
        EXPECT_EQ(split::mkvPartName(QString::fromUtf8(r.dest), 2), QString::fromUtf8(r.second)) << r.dest;
    }
    EXPECT_EQ(split::aviBase(QStringLiteral("/a b/Movie.avi")), QStringLiteral("/a b/Movie"));
    EXPECT_EQ(split::aviBase(QStringLiteral("/a b/Movie.AVI")), QStringLiteral("/a b/Movie"));
    EXPECT_EQ(split::aviBase(QStringLiteral("/a b/Movie")), QStringLiteral("/a b/Movie"));
    EXPECT_EQ(split::aviPartName(QStringLiteral("/a b/Movie"), 12), QStringLiteral("/a b/Movie-012.avi"));
}

// mkvmerge's status lines as Debian's mkvmerge prints them, fed in random pieces. A run that went well
// says nothing that could be given as a failure's reason: each of its lines is a status line or a
// note on how the work goes.
TEST(SplitProgress, MkvmergeOutputRecordedFromTheRealProgram)
{
    QTemporaryDir tmp;
    const QString src = tmp.filePath(QStringLiteral("src.mkv"));
    ASSERT_TRUE(makeLargeMovie(src));
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("mkvmerge"), {QStringLiteral("-o"), tmp.filePath(QStringLiteral("out.mkv")), src,
                                        QStringLiteral("--split"), QStringLiteral("size:1m")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QByteArray out = p.readAll();
    ASSERT_TRUE(out.contains("Progress: 100%")) << out.constData();

    jobs::StatusText s(jobs::makeParser(jobs::ProgressKind::Mkvmerge));
    EXPECT_EQ(s.percent(), -1);
    for (qsizetype at = 0; at < out.size();) {
        const qsizetype n = 1 + QRandomGenerator::global()->bounded(7);
        s.feed(out.mid(at, n));
        at += n;
    }
    EXPECT_EQ(s.percent(), 100);
    EXPECT_EQ(s.lastLines(), QStringList());

    jobs::StatusText half(jobs::makeParser(jobs::ProgressKind::Mkvmerge));
    half.feed("The file 'out-001.mkv' has been opened for writing.\nProgress: 8%\rProgress: 45%\rProgress: 4");
    EXPECT_EQ(half.percent(), 45);   // the unfinished "4" is no line yet
}

// ---- avisplit ----

TEST(Avisplit, ArgumentsAndFailures)
{
    QTemporaryDir tmp;
    const QString avi = tmp.filePath(QStringLiteral("src.avi"));
    const QString mkv = tmp.filePath(QStringLiteral("src.mkv"));
    ASSERT_TRUE(makeMovie(avi, 2));
    ASSERT_TRUE(makeMovie(mkv, 2));
    const QString notAvi = tmp.filePath(QStringLiteral("fake.avi"));
    ASSERT_TRUE(QFile::copy(mkv, notAvi));
    const QString base = tmp.filePath(QStringLiteral("out"));
    const struct { QStringList args; int code; const char* says; } rows[] = {
        {{"-s", "0", "-i", avi, "-o", base}, 2, "no positive number"},
        {{"-s", "-1", "-i", avi, "-o", base}, 2, "no positive number"},
        {{"-s", "1e3", "-i", avi, "-o", base}, 2, "no positive number"},
        {{"-s", "", "-i", avi, "-o", base}, 2, "no positive number"},
        {{"-s", "1", "-i", avi}, 2, "usage"},
        {{"-s", "1", "-s", "2", "-i", avi, "-o", base}, 2, "usage"},
        {{"-x", "1", "-i", avi, "-o", base}, 2, "usage"},
        {{"-s", "1", "-i", notAvi, "-o", base}, 1, "is not an AVI movie"},
        {{"-s", "1", "-i", tmp.filePath(QStringLiteral("missing.avi")), "-o", base}, 1, "cannot read"},
        {{"-s", "1", "-i", avi, "-o", tmp.filePath(QStringLiteral("no folder/out"))}, 1, "cannot write"},
    };
    for (const auto& r : rows) {
        const programs::Result res = programs::run(avisplitPath(), r.args);
        ASSERT_TRUE(res.started);
        EXPECT_EQ(res.exitCode, r.code) << r.args.join(' ').toStdString();
        const QStringList lines = QString::fromUtf8(res.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << res.err.constData();
        EXPECT_TRUE(lines.first().contains(QLatin1String(r.says))) << lines.first().toStdString();
        EXPECT_TRUE(res.out.isEmpty());
    }
    EXPECT_TRUE(QDir(tmp.path()).entryList({QStringLiteral("out*")}).isEmpty());

    // Leading zeros are a size; a movie smaller than one part makes one part.
    const programs::Result one = programs::run(avisplitPath(), {"-s", "0100", "-i", avi, "-o", base});
    EXPECT_EQ(one.exitCode, 0) << one.err.constData();
    EXPECT_EQ(QString::fromUtf8(one.out), base + QStringLiteral("-001.avi\n"));
}

TEST(Avisplit, PartsCutAtKeyFramesWithinTheSize)
{
    QTemporaryDir tmp;
    const QString avi = tmp.filePath(QStringLiteral("src.avi"));
    ASSERT_TRUE(makeLargeMovie(avi));
    const QString base = tmp.filePath(QStringLiteral("out"));
    const programs::Result r = programs::run(avisplitPath(), {"-s", "1", "-i", avi, "-o", base});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QStringList parts = partsOf(base + QStringLiteral("-001.avi"));
    ASSERT_GE(parts.size(), 3);
    EXPECT_EQ(QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts), parts);
    double total = 0;
    for (const QString& p : parts) {
        EXPECT_LE(QFileInfo(p).size(), kMiB) << p.toStdString();
        // Each part starts with a key frame and plays on its own.
        const programs::Result k = programs::run(QStringLiteral("ffprobe"),
                                                 {"-v", "error", "-select_streams", "v", "-read_intervals", "%+#1",
                                                  "-show_entries", "packet=flags", "-of", "csv=p=0", p});
        EXPECT_TRUE(k.out.startsWith("K")) << p.toStdString() << ": " << k.out.constData();
        total += movieSeconds(p);
    }
    EXPECT_NEAR(total, movieSeconds(avi), 0.15);

    // A size below one key-frame interval: one part per interval.
    const programs::Result small = programs::run(avisplitPath(), {"-s", "0.01", "-i", avi, "-o", tmp.filePath(QStringLiteral("gop"))});
    ASSERT_EQ(small.exitCode, 0);
    const programs::Result keys = programs::run(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v", "-show_entries",
                                                                            "packet=flags", "-of", "csv=p=0", avi});
    EXPECT_EQ(partsOf(tmp.filePath(QStringLiteral("gop-001.avi"))).size(), keys.out.count("K"));
}

// ---- The windows ----

TEST(SplitWindows, FormsAndHandOffs)
{
    QTemporaryDir tmp;
    const QString movie = tmp.filePath(QStringLiteral("m.mov"));
    ASSERT_TRUE(makeMovie(movie, 2));
    const QString defaults = tmp.path();
    WindowP::instance()->DefaultField1->setText(defaults);

    tools::Movie m = movieAt(movie);
    m.sizeBytes = QStringLiteral("1234567890");
    tools::handOff11(m);
    Window4j* j = Window4j::existing();
    ASSERT_TRUE(j);
    EXPECT_EQ(j->Content->size(), QSize(590, 295));
    EXPECT_EQ(j->OutField1->text(), QDir(defaults).filePath(QStringLiteral("Movie.mkv")));
    EXPECT_EQ(j->InputField1->text(), movie);
    EXPECT_EQ(j->DataSize1->text(), QStringLiteral("1234567890"));
    EXPECT_EQ(j->oFileText1->text(), QStringLiteral("The original file size is 1,177.38 MB"));
    EXPECT_EQ(j->GroupBox1->geometry(), QRect(40, 40, 505, 105));
    EXPECT_EQ(j->DataField1->mapTo(j->Content, QPoint()), QPoint(190, 75));
    EXPECT_EQ(j->SplitText->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(j->CreateButton1->geometry(), QRect(309, 245, 76, 20));
    EXPECT_EQ(j->CreateButton1->text(), QStringLiteral("Split"));
    EXPECT_EQ(j->OpenButton1->geometry(), QRect(120, 200, 76, 20));
    EXPECT_FALSE(j->DataSize1->isVisible());
    // An open window is refilled, and keeps what the user typed.
    j->DataField1->setText(QStringLiteral("350"));
    m.sizeBytes = QString::number(700 * kMiB);
    tools::handOff11(m);
    EXPECT_EQ(Window4j::existing(), j);
    EXPECT_EQ(j->DataField1->text(), QStringLiteral("350"));
    EXPECT_EQ(j->oFileText1->text(), QStringLiteral("The original file size is 700.0 MB"));
    closeTool<Window4j>();

    tools::handOff12(movieAt(movie));
    Window4l* l = Window4l::existing();
    ASSERT_TRUE(l);
    EXPECT_EQ(l->OutField1->text(), QDir(defaults).filePath(QStringLiteral("Movie.avi")));
    EXPECT_EQ(l->DataSize1->text(), QString::number(QFileInfo(movie).size()));
    closeTool<Window4l>();

    tools::handOff10(movieAt(movie));
    Window4k* k = Window4k::existing();
    ASSERT_TRUE(k);
    EXPECT_EQ(k->Content->size(), QSize(590, 315));
    EXPECT_EQ(k->OutField1->text(), QDir(defaults).filePath(QStringLiteral("Movie.mov")));
    EXPECT_NEAR(k->Duration1->text().toDouble(), 2.0, 0.1);
    EXPECT_EQ(k->oFileText1->text(), QStringLiteral("This movie has about 2 seconds in duration (00:00:02)"));
    EXPECT_EQ(k->oFileText1->geometry(), QRect(40, 145, 540, 22));
    EXPECT_EQ(k->OutField1->geometry(), QRect(120, 190, 344, 22));
    EXPECT_EQ(k->CreateButton1->geometry(), QRect(309, 265, 76, 20));
    for (const char* hidden : {"InputField1", "Duration1", "CountField1", "DoneField1"})
        EXPECT_TRUE(k->findChild<QLineEdit*>(QString::fromLatin1(hidden))) << hidden;
    // The preview and the hidden count.
    k->Duration1->setText(QStringLiteral("250"));
    k->DurationField1->setText(QStringLiteral("60"));
    EXPECT_EQ(k->SplitText->text(), QStringLiteral("The file would be split into 5 clips."));
    EXPECT_EQ(k->CountField1->text(), QStringLiteral("5"));
    k->DurationField1->setText(QStringLiteral("0"));
    EXPECT_EQ(k->SplitText->text(), QString());
    EXPECT_EQ(k->CountField1->text(), QStringLiteral("5"));
    k->DurationField1->clear();
    EXPECT_EQ(k->CountField1->text(), QString());
    closeTool<Window4k>();

    // A file the media layer cannot read lasts 0 seconds.
    const QString junk = tmp.filePath(QStringLiteral("junk.mov"));
    ASSERT_TRUE(writeFile(junk, "no movie"));
    tools::handOff10(movieAt(junk));
    EXPECT_EQ(Window4k::existing()->Duration1->text(), QStringLiteral("0"));
    closeTool<Window4k>();
    WindowP::instance()->DefaultField1->clear();
}

TEST(SplitWindows, ChecksInOrder)
{
    Recorder rec;
    QTemporaryDir tmp;
    const QString movie = tmp.filePath(QStringLiteral("m.mkv"));
    ASSERT_TRUE(writeFile(movie, "x"));
    const QString dest = tmp.filePath(QStringLiteral("Out.mkv"));
    const QString b700 = QString::number(700 * kMiB);
    struct Row { QString out, field, movie; const char* j; const char* l; };
    const Row rows[] = {
        {"", "", movie, "Please set the file destination.", "Please set the file destination."},
        {dest, "", movie, "Please set a split size.", "Please set a split size."},
        {dest, "701", movie, "The split size you have entered is invalid.", "The split size you have entered is invalid."},
        {dest, "700", movie, "The split size you have entered is invalid.", "The split size you have entered is invalid."},
        {dest, "00", movie, "The split size you have entered is invalid.", "The split size you have entered is invalid."},
        {tmp.filePath(QStringLiteral("gone/Out.mkv")), "350", movie, "The selected export folder does not exist",
         "The selected export folder does not exist"},
        {dest, "350", "", "An error has occured. Error - 0001", "The path to the selected movie is invalid."},
        {dest, "350", tmp.filePath(QStringLiteral("gone.mkv")), "An error has occured. Error - 0002",
         "The selected movie does not exist."},
    };
    auto run = [&](tools::ToolWindow* w, QLineEdit* field, const Row& r) {
        w->OutField1->setText(r.out);
        w->DataSize1->setText(b700);
        w->InputField1->setText(r.movie);
        field->setText(r.field);
        rec.messages.clear();
        w->CreateButton1->click();
        return rec.messages;
    };
    Window4j* j = Window4j::instance();
    Window4l* l = Window4l::instance();
    for (const Row& r : rows) {
        EXPECT_EQ(run(j, j->DataField1, r), QStringList{QString::fromUtf8(r.j)}) << r.field.toStdString();
        EXPECT_EQ(run(l, l->DataField1, r), QStringList{QString::fromUtf8(r.l)}) << r.field.toStdString();
    }
    EXPECT_FALSE(ProgressBar4J::existing());
    EXPECT_FALSE(ProgressBar4L::existing());
    closeTool<Window4j>();
    closeTool<Window4l>();

    Window4k* k = Window4k::instance();
    k->Duration1->setText(QStringLiteral("25"));
    const struct { QString out, field; const char* says; } krows[] = {
        {"", "", "Please set the file destination."},
        {dest, "", "Please set a duration."},
        {dest, "0", "The duration you have entered is invalid."},
        {dest, "25", "The duration you have entered is invalid."},
        {dest, "00", "The duration you have entered is invalid."},
        {tmp.filePath(QStringLiteral("gone/Trip.mov")), "10", "The selected export folder does not exist"},
    };
    for (const auto& r : krows) {
        k->OutField1->setText(r.out);
        k->InputField1->setText(movie);
        k->DurationField1->setText(r.field);
        rec.messages.clear();
        k->CreateButton1->click();
        EXPECT_EQ(rec.messages, QStringList{QString::fromUtf8(r.says)}) << r.field.toStdString();
    }
    closeTool<Window4k>();
}

// sQTime handed a movie the movie libraries cannot read says so before it judges the duration:
// a MOV whose movie header (moov, at its end) is cut short, which the catalogue's probe still
// reads, and a file that is no movie. A movie handed in after them is split as usual.
TEST(SplitWindows, AMovieThatCannotBeReadIsToldBeforeTheDuration)
{
    Recorder rec;
    QTemporaryDir tmp;
    const QString movie = tmp.filePath(QStringLiteral("m.mov")), damaged = tmp.filePath(QStringLiteral("damaged.mov")),
                  junk = tmp.filePath(QStringLiteral("junk.mov"));
    ASSERT_TRUE(makeMovie(movie, 4));
    QFile whole(movie);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    ASSERT_GT(bytes.lastIndexOf("moov"), bytes.lastIndexOf("mdat"));
    ASSERT_TRUE(writeFile(damaged, bytes.chopped(200)));
    ASSERT_TRUE(writeFile(junk, "no movie"));
    const probe::Result probed = probe::run(QStringLiteral("mediainfo"), damaged);
    EXPECT_EQ(probed.hours * 3600 + probed.minutes * 60 + probed.seconds, 4);
    for (const QString& unreadable : {damaged, junk}) {
        SCOPED_TRACE(QFileInfo(unreadable).fileName().toStdString());
        tools::handOff10(movieAt(unreadable));
        Window4k* k = Window4k::existing();
        ASSERT_TRUE(k);
        k->OutField1->setText(tmp.filePath(QStringLiteral("Clip.mov")));
        for (const char* field : {"", "1", "0"}) {
            k->DurationField1->setText(QString::fromLatin1(field));
            rec.messages.clear();
            k->CreateButton1->click();
            EXPECT_EQ(rec.messages, QStringList{QStringLiteral("The selected movie cannot be read.")}) << field;
        }
        EXPECT_FALSE(ProgressBar4K::existing());
        closeTool<Window4k>();
    }
    tools::handOff10(movieAt(movie));
    Window4k* k = Window4k::existing();
    ASSERT_TRUE(k);
    k->OutField1->setText(tmp.filePath(QStringLiteral("Clip.mov")));
    k->DurationField1->setText(QStringLiteral("10"));
    rec.messages.clear();
    k->CreateButton1->click();
    EXPECT_EQ(rec.messages, QStringList{QStringLiteral("The duration you have entered is invalid.")});
    closeTool<Window4k>();
}

// A part or clip that would be the movie is refused; parts already there are kept unless the user
// chooses to replace them.
TEST(SplitWindows, NamesTakenAndTheMovieItself)
{
    Recorder rec;
    QTemporaryDir tmp;
    const QString movie = tmp.filePath(QStringLiteral("Movie-001.mkv"));
    ASSERT_TRUE(makeLargeMovie(movie));
    const qint64 size = QFileInfo(movie).size();
    Window4j* j = Window4j::instance();
    j->InputField1->setText(movie);
    j->DataSize1->setText(QString::number(size));
    j->OutField1->setText(tmp.filePath(QStringLiteral("Movie.mkv")));
    j->DataField1->setText(QStringLiteral("1"));
    j->CreateButton1->click();
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_TRUE(rec.messages.first().contains(QLatin1String("would be written over the selected movie")));
    EXPECT_EQ(QFileInfo(movie).size(), size);
    EXPECT_FALSE(ProgressBar4J::existing());

    // A part already there: the default answer keeps it and starts nothing.
    const QString taken = tmp.filePath(QStringLiteral("Other-002.mkv"));
    ASSERT_TRUE(writeFile(taken, "mine"));
    j->OutField1->setText(tmp.filePath(QStringLiteral("Other.mkv")));
    rec.messages.clear();
    j->CreateButton1->click();
    EXPECT_EQ(rec.confirms.size(), 1);
    EXPECT_EQ(readAll(taken), QStringLiteral("mine"));
    EXPECT_FALSE(ProgressBar4J::existing());
    closeTool<Window4j>();

    Window4k* k = Window4k::instance();
    const QString mov = tmp.filePath(QStringLiteral("Trip_2.mov"));
    ASSERT_TRUE(writeFile(mov, "x"));
    k->InputField1->setText(mov);
    k->Duration1->setText(QStringLiteral("25"));
    k->DurationField1->setText(QStringLiteral("10"));
    k->OutField1->setText(tmp.filePath(QStringLiteral("Trip.mov")));
    rec.messages.clear();
    k->CreateButton1->click();
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_TRUE(rec.messages.first().contains(QLatin1String("clip \"Trip_2.mov\" would be written over")));
    // Clips already there: asked first; kept, nothing starts.
    k->OutField1->setText(tmp.filePath(QStringLiteral("Trap.mov")));
    ASSERT_TRUE(writeFile(tmp.filePath(QStringLiteral("Trap_3.mov")), "x"));
    rec.confirms.clear();
    k->CreateButton1->click();
    EXPECT_EQ(rec.confirms.size(), 1);
    EXPECT_FALSE(ProgressBar4K::existing());
    EXPECT_EQ(readAll(tmp.filePath(QStringLiteral("Trap_3.mov"))), QStringLiteral("x"));
    closeTool<Window4k>();
}

// The question names the files named like parts, five at most and then how many more (a dangling
// link is one of them: it goes as a link), however high their numbers; a folder at the name of a
// part the split writes is named in a message before anything runs: for a size split, whose count
// is an estimate, a folder at the name of any part; one past a duration split's clips stays out.
TEST(SplitWindows, TheQuestionAndTheFolderMessageNameTheFiles)
{
    const struct { QStringList names; const char* shown; } lists[] = {
        {{}, ""},
        {{"/f/a.mkv"}, "\"a.mkv\""},
        {{"/f/a.mkv", "/f/b.mkv"}, "\"a.mkv\" and \"b.mkv\""},
        {{"a", "b", "c", "d", "e"}, "\"a\", \"b\", \"c\", \"d\" and \"e\""},
        {{"a", "b", "c", "d", "e", "f"}, "\"a\", \"b\", \"c\", \"d\", \"e\" and 1 more"},
        {{"a", "b", "c", "d", "e", "f", "g", "h"}, "\"a\", \"b\", \"c\", \"d\", \"e\" and 3 more"},
    };
    for (const auto& l : lists) EXPECT_EQ(split::quotedNames(l.names), QString::fromUtf8(l.shown));

    struct Asked : Recorder {
        int confirm(const msg::Confirm& c) override
        {
            explanations << c.explanation;
            return Recorder::confirm(c);
        }
        QStringList explanations;
    };
    const QString replaced = QStringLiteral("Splitting replaces those it writes again and, once it has succeeded, removes the others.");
    struct Case {
        const char* what;
        QStringList files, links, folders;   // in the folder beforehand: links dangle
        bool size;                          // a size split (else the duration split's clips)
        int count;                          // the parts it is to write
        QString message, asked, explained;
    };
    const Case cases[] = {
        {"seven files", {"x-001.mkv", "x-002.mkv", "x-003.mkv", "x-004.mkv", "x-005.mkv", "x-030.mkv"}, {"x-200.mkv"}, {}, true, 3, {},
         "7 files named like the parts already exist: \"x-001.mkv\", \"x-002.mkv\", \"x-003.mkv\", \"x-004.mkv\", \"x-005.mkv\" and 2 more.",
         replaced},
        {"a file and a dangling link", {"x-001.mkv"}, {"x-009.mkv"}, {}, true, 3, {},
         "2 files named like the parts already exist: \"x-001.mkv\" and \"x-009.mkv\".", replaced},
        {"a folder at a part's name", {"x-001.mkv"}, {}, {"x-002.mkv"}, true, 3,
         "The folder \"x-002.mkv\" has the name of a part the split writes. Please choose another destination.", {}, {}},
        {"folders at parts' names", {}, {}, {"x-002.mkv", "x-003.mkv", "x-004.mkv"}, true, 3,
         "The folders \"x-002.mkv\" and \"x-003.mkv\" have the names of parts the split writes. Please choose another destination.", {}, {}},
        {"a folder past the estimated parts", {"x-001.mkv"}, {}, {"x-004.mkv"}, true, 3,
         "The folder \"x-004.mkv\" has the name of a part the split may write. Please choose another destination.", {}, {}},
        {"folders past the estimated parts", {}, {}, {"x-1000.mkv", "x-005.mkv"}, true, 3,
         "The folders \"x-005.mkv\" and \"x-1000.mkv\" have the names of parts the split may write. Please choose another destination.", {}, {}},
        {"parts past 999", {"x-001.mkv", "x-1000.mkv", "x-2000.mkv"}, {}, {}, true, 3, {},
         "3 files named like the parts already exist: \"x-001.mkv\", \"x-1000.mkv\" and \"x-2000.mkv\".", replaced},
        {"clips", {"x_2.mov", "x_3.mov", "x_9.mov"}, {}, {}, false, 3, {},
         "2 files named like the clips already exist: \"x_2.mov\" and \"x_3.mov\".", "Splitting replaces them."},
        {"one clip", {"x_2.mov"}, {}, {}, false, 3, {}, "A file named \"x_2.mov\" already exists.", "Splitting replaces it."},
        {"a folder at a clip's name", {}, {}, {"x_3.mov"}, false, 3,
         "The folder \"x_3.mov\" has the name of a clip the split writes. Please choose another destination.", {}, {}},
        {"clips past 999", {"x_3.mov", "x_1050.mov", "x_1101.mov"}, {}, {}, false, 1100, {},
         "2 files named like the clips already exist: \"x_3.mov\" and \"x_1050.mov\".", "Splitting replaces them."},
        {"a folder at a clip's name past 999", {}, {}, {"x_1050.mov", "x_1101.mov"}, false, 1100,
         "The folder \"x_1050.mov\" has the name of a clip the split writes. Please choose another destination.", {}, {}},
        {"a folder past the clips", {}, {}, {"x_4.mov"}, false, 3, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        for (const QString& f : c.files) ASSERT_TRUE(writeFile(tmp.filePath(f), "earlier"));
        for (const QString& l : c.links) ASSERT_TRUE(QFile::link(tmp.filePath(QStringLiteral("nowhere")), tmp.filePath(l)));
        for (const QString& d : c.folders) ASSERT_TRUE(QDir().mkdir(tmp.filePath(d)));
        const auto nameOf = [&](int n) {
            return c.size ? tmp.filePath(split::mkvPartName(QStringLiteral("x.mkv"), n)) : tools::clipPath(tmp.filePath(QStringLiteral("x.mov")), n);
        };
        Asked rec;
        rec.answers = {1};
        jobs::EarlierFiles taken{{QStringLiteral("stale"), {}}};
        const bool go = split::confirmPartNames(nameOf, c.count, tmp.filePath(QStringLiteral("movie.mkv")),
                                                c.size ? QStringLiteral("part") : QStringLiteral("clip"), c.size ? &taken : nullptr);
        EXPECT_EQ(go, c.message.isEmpty());
        EXPECT_EQ(rec.messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(rec.confirms, c.asked.isEmpty() ? QStringList() : QStringList{c.asked});
        EXPECT_EQ(rec.explanations, c.explained.isEmpty() ? QStringList() : QStringList{c.explained});
        if (c.size) {
            QStringList expected;
            if (go)
                for (const QString& f : c.files + c.links) expected << tmp.filePath(f);
            std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
                return QFileInfo(a).fileName().mid(2, 3).toInt() < QFileInfo(b).fileName().mid(2, 3).toInt();
            });
            QStringList takenPaths;
            for (const jobs::Earlier& e : taken) takenPaths << e.path;
            EXPECT_EQ(takenPaths, expected);
        }
    }
}

// sQTime's question takes the files at its clips' names, and those only, as they are when the user
// agrees (far past 999 too): the last step replaces those very files and no other. Kept: none.
TEST(SplitWindows, TheClipQuestionTakesTheFilesAtTheClipsNames)
{
    QTemporaryDir tmp;
    for (const char* f : {"x_3.mov", "x_1050.mov", "x_1101.mov", "x_0.mov"}) ASSERT_TRUE(writeFile(tmp.filePath(QString::fromLatin1(f)), "mine"));
    const auto clip = [&](int n) { return tools::clipPath(tmp.filePath(QStringLiteral("x.mov")), n); };
    Recorder rec;
    rec.answers = {1, 0};
    jobs::EarlierFiles taken;
    EXPECT_TRUE(split::confirmPartNames(clip, 1100, tmp.filePath(QStringLiteral("m.mov")), QStringLiteral("clip"), &taken, split::Earlier::Replaced));
    EXPECT_EQ(rec.confirms, QStringList{"2 files named like the clips already exist: \"x_3.mov\" and \"x_1050.mov\"."});
    ASSERT_EQ(taken.size(), 2);
    EXPECT_EQ(taken.at(0).path, clip(3));
    EXPECT_EQ(taken.at(1).path, clip(1050));
    for (const jobs::Earlier& e : taken) EXPECT_TRUE(files::sameEntry(e.id, files::identityOf(e.path))) << e.path.toStdString();
    EXPECT_FALSE(split::confirmPartNames(clip, 1100, tmp.filePath(QStringLiteral("m.mov")), QStringLiteral("clip"), &taken, split::Earlier::Replaced));
    EXPECT_TRUE(taken.isEmpty());
}

namespace {
// Makes `folder` one that may be written and entered but not listed (0300) while it lives. Root is
// kept from no listing by a mode: for root the listing is refused through jobs::setListingHook.
struct Unlistable {
    explicit Unlistable(const QString& folder) : folder_(folder)
    {
        ::chmod(QFile::encodeName(folder).constData(), 0300);
        if (::geteuid() == 0) jobs::setListingHook([folder](const QString& f) { return QDir(f) == QDir(folder) ? EACCES : 0; });
    }
    ~Unlistable()
    {
        jobs::setListingHook({});
        ::chmod(QFile::encodeName(folder_).constData(), 0700);
    }
    QString folder_;
};
} // namespace

// In a folder that may be written but not listed, the earlier files at the parts' names are found
// by their names: the clips' 1 to their count, a size split's up to its estimate and on while the
// names are taken; the question names them and takes them, and a folder at a part's name is named.
TEST(SplitWindows, TheQuestionFindsTheFilesInAFolderThatCannotBeListed)
{
    struct Case {
        const char* what;
        QStringList files, folders;
        bool size;
        int count;
        QString message, asked;
        QStringList taken;
    };
    const Case cases[] = {
        {"clips", {"x_3.mov", "x_1050.mov", "x_1101.mov"}, {}, false, 1100, {},
         "2 files named like the clips already exist: \"x_3.mov\" and \"x_1050.mov\".", {"x_3.mov", "x_1050.mov"}},
        {"one clip", {"x_2.mov"}, {}, false, 3, {}, "A file named \"x_2.mov\" already exists.", {"x_2.mov"}},
        {"parts up to the estimate and on", {"x-002.mkv", "x-004.mkv", "x-005.mkv", "x-007.mkv"}, {}, true, 3, {},
         "3 files named like the parts already exist: \"x-002.mkv\", \"x-004.mkv\" and \"x-005.mkv\".",
         {"x-002.mkv", "x-004.mkv", "x-005.mkv"}},
        {"a folder at a part's name", {"x-001.mkv"}, {"x-002.mkv"}, true, 3,
         "The folder \"x-002.mkv\" has the name of a part the split writes. Please choose another destination.", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        const QString folder = tmp.filePath(QStringLiteral("drop box"));
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const QString& f : c.files) ASSERT_TRUE(writeFile(QDir(folder).filePath(f), "earlier"));
        for (const QString& d : c.folders) ASSERT_TRUE(QDir().mkdir(QDir(folder).filePath(d)));
        const auto nameOf = [&](int n) {
            return c.size ? QDir(folder).filePath(split::mkvPartName(QStringLiteral("x.mkv"), n))
                          : tools::clipPath(QDir(folder).filePath(QStringLiteral("x.mov")), n);
        };
        Unlistable shut(folder);
        if (::geteuid() != 0) ASSERT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());   // no listing
        Recorder rec;
        rec.answers = {1};
        jobs::EarlierFiles taken;
        const bool go = split::confirmPartNames(nameOf, c.count, tmp.filePath(QStringLiteral("movie.mkv")),
                                                c.size ? QStringLiteral("part") : QStringLiteral("clip"), &taken,
                                                c.size ? split::Earlier::ReplacedOrRemoved : split::Earlier::Replaced);
        EXPECT_EQ(go, c.message.isEmpty());
        EXPECT_EQ(rec.messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(rec.confirms, c.asked.isEmpty() ? QStringList() : QStringList{c.asked});
        QStringList takenNames;
        for (const jobs::Earlier& e : taken) takenNames << QFileInfo(e.path).fileName();
        EXPECT_EQ(takenNames, c.taken);
    }
}

// A split whose staging folder cannot be made says that it failed, why, and that the folder is as
// it was (here the "folder" is a file).
TEST(SplitWindows, AStagingFolderThatCannotBeMadeFailsTheSplitWithItsReason)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("a file"));
    ASSERT_TRUE(writeFile(file, "not a folder"));
    Recorder rec;
    EXPECT_FALSE(split::stagingIn(file));
    EXPECT_EQ(rec.messages, QStringList{QStringLiteral("The split has failed. The folder for its parts could not be made in \"%1\": "
                                                       "Not a directory. The folder \"%1\" is as it was.").arg(file)});
}

// The helper: asks sQTime's and sMKV's question about 3 parts in VISTRELLE_TEST_FOLDER and prints
// each question asked ("asked: ...") and each file taken ("taken: ...").
TEST(SplitHelper, DISABLED_AsksAboutTheParts)
{
    const QString folder = qEnvironmentVariable("VISTRELLE_TEST_FOLDER");
    if (folder.isEmpty()) GTEST_SKIP();
    for (const bool size : {false, true}) {
        const auto nameOf = [&](int n) {
            return size ? QDir(folder).filePath(split::mkvPartName(QStringLiteral("x.mkv"), n)) : tools::clipPath(QDir(folder).filePath(QStringLiteral("x.mov")), n);
        };
        Recorder rec;
        rec.answers = {1};
        jobs::EarlierFiles taken;
        split::confirmPartNames(nameOf, 3, QDir(folder).filePath(QStringLiteral("movie.mkv")), QStringLiteral("part"), &taken,
                                size ? split::Earlier::ReplacedOrRemoved : split::Earlier::Replaced);
        for (const QString& q : rec.confirms) std::printf("asked: %s\n", q.toUtf8().constData());
        for (const jobs::Earlier& e : taken) std::printf("taken: %s\n", QFileInfo(e.path).fileName().toUtf8().constData());
    }
    std::fflush(stdout);
}

// The helper: splits VISTRELLE_TEST_MOVIE through the window of VISTRELLE_TEST_TOOL ("sQTime": clips
// of 2 s; "sMKV", "sAVI": parts of 1 MB) towards VISTRELLE_TEST_DESTINATION, answering the question
// with button VISTRELLE_TEST_ANSWER (0: Keep, 1: Replace). Prints each question ("asked: ..."), each
// message ("said: ...") and "done" where the tool says it has done.
TEST(SplitHelper, DISABLED_SplitsThroughTheWindow)
{
    const QString tool = qEnvironmentVariable("VISTRELLE_TEST_TOOL");
    const QString movie = qEnvironmentVariable("VISTRELLE_TEST_MOVIE");
    if (tool.isEmpty() || movie.isEmpty()) GTEST_SKIP();
    Recorder rec;
    rec.answers = {qEnvironmentVariableIntValue("VISTRELLE_TEST_ANSWER")};
    tools::ToolWindow* w = nullptr;
    if (tool == QLatin1String("sQTime")) {
        tools::handOff10(movieAt(movie));
        Window4k::existing()->DurationField1->setText(QStringLiteral("2"));
        w = Window4k::existing();
    } else {
        w = tool == QLatin1String("sMKV") ? static_cast<tools::ToolWindow*>(Window4j::instance()) : Window4l::instance();
        w->InputField1->setText(movie);
        w->DataSize1->setText(QString::number(QFileInfo(movie).size()));
        w->findChild<QLineEdit*>(QStringLiteral("DataField1"))->setText(QStringLiteral("1"));
    }
    w->OutField1->setText(qEnvironmentVariable("VISTRELLE_TEST_DESTINATION"));
    w->DoneField1->clear();
    w->CreateButton1->click();
    EXPECT_TRUE(waitFor([] { return !ProgressBar4K::existing() && !ProgressBar4J::existing() && !ProgressBar4L::existing(); }, 120000));
    ProgressBar4K::waitForWorkers();
    for (const QString& q : rec.confirms) std::printf("asked: %s\n", q.toUtf8().constData());
    for (const QString& m : rec.messages) std::printf("said: %s\n", m.toUtf8().constData());
    if (w->DoneField1->text() == QLatin1String("1")) std::printf("done\n");
    std::fflush(stdout);
}

namespace {

// Whether every folder from the root down to `path` lets other users pass.
bool othersCanEnter(const QString& path)
{
    QString at = QFileInfo(path).canonicalFilePath();
    if (at.isEmpty()) return false;
    for (;;) {
        struct stat st {};
        if (::stat(QFile::encodeName(at).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || !(st.st_mode & S_IXOTH)) return false;
        if (at == QLatin1String("/")) return true;
        at = QFileInfo(at).path();
    }
}

// A test's helper run as another user (nobody), which needs the super-user and setpriv. Its folders
// are where that user can reach them whoever made the temporary folder: in a folder of the test's
// own (mode 0711, removed afterwards) in the temporary folder where every folder above it lets
// others pass, else in /tmp or /var/tmp. The helper has a home of its own there (its temporary
// folder too), and its messages go to a log, so it never waits on a message box. It runs from a
// copy of this program and of the Resources beside it (the helper programs a split starts, the
// pictures the windows load) in that folder, readable and runnable by that user: the build folder
// may lie where no other user can pass (a checkout in a folder of mode 0700). The program needs
// nothing else of the build folder: its own code is linked in whole, the libraries are the system's.
class AsNobody {
public:
    static constexpr uid_t kNobody = 65534;
    AsNobody()
    {
        if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) {
            whyNot_ = "needs root and setpriv";
            return;
        }
        for (const QString& root : {QDir::tempPath(), QStringLiteral("/tmp"), QStringLiteral("/var/tmp")}) {
            if (!othersCanEnter(root)) continue;
            dir_ = std::make_unique<QTemporaryDir>(root + QStringLiteral("/vistrelle-test-XXXXXX"));
            if (dir_->isValid() && ::chmod(QFile::encodeName(dir_->path()).constData(), 0711) == 0) break;
            dir_.reset();
        }
        if (!dir_) {
            whyNot_ = "no temporary folder that other users may enter";
            return;
        }
        if (!QDir().mkpath(home()) || !own(home())) dir_.reset(), whyNot_ = "no home for nobody";
        else if (!copyProgram()) dir_.reset(), whyNot_ = "this program and its Resources could not be copied where nobody may run them";
    }
    const char* whyNot() const { return dir_ ? nullptr : whyNot_; }
    QString path(const QString& rel) const { return dir_->filePath(rel); }
    QString home() const { return path(QStringLiteral("home")); }
    static bool own(const QString& path) { return ::chown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0; }
    // Runs this program's helper test `name` as nobody with `vars` added to its environment; its
    // standard output, with what it said in message boxes after "log: ". Fails the test when the
    // helper does not end within `ms`.
    QString run(const QString& name, const QMap<QString, QString>& vars, int ms = 120000) const
    {
        const QString log = home() + QStringLiteral("/messages.log");
        QFile::remove(log);
        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("TMPDIR"), home());
        env.insert(QStringLiteral("VISTRELLE_MESSAGE_LOG"), log);
        for (const char* v : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) env.remove(QString::fromLatin1(v));
        for (auto it = vars.begin(); it != vars.end(); ++it) env.insert(it.key(), it.value());
        helper.setProcessEnvironment(env);
        helper.start(QStringLiteral("setpriv"), {"--reuid=65534", "--regid=65534", "--clear-groups", program(),
                                                "--gtest_also_run_disabled_tests", "--gtest_filter=" + name});
        const bool ended = helper.waitForFinished(ms);
        if (!ended) helper.kill(), helper.waitForFinished(5000);
        const QString out = QString::fromUtf8(helper.readAllStandardOutput());
        EXPECT_TRUE(ended && helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0)
            << out.toStdString() << helper.readAllStandardError().toStdString();
        return out + QStringLiteral("\nlog: ") + readAll(log);
    }

private:
    QString program() const { return path(QStringLiteral("program/") + QFileInfo(QCoreApplication::applicationFilePath()).fileName()); }
    // This program and its Resources, copied into "program" (mode 0755; its files 0755 where they
    // may be run, else 0644).
    bool copyProgram() const
    {
        const QString to = path(QStringLiteral("program"));
        const auto copy = [](const QString& from, const QString& at) {
            const bool runs = QFileInfo(from).isExecutable();
            return QFile::copy(from, at) && ::chmod(QFile::encodeName(at).constData(), runs ? 0755 : 0644) == 0;
        };
        const auto folder = [](const QString& at) { return QDir().mkpath(at) && ::chmod(QFile::encodeName(at).constData(), 0755) == 0; };
        if (!folder(to) || !copy(QCoreApplication::applicationFilePath(), program())) return false;
        const QString resources = programs::resourcesDir();
        if (!folder(to + QStringLiteral("/Resources"))) return false;
        QDirIterator it(resources, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            const QString at = to + QStringLiteral("/Resources/") + QDir(resources).relativeFilePath(from);
            if (!(it.fileInfo().isDir() ? folder(at) : folder(QFileInfo(at).path()) && copy(from, at))) return false;
        }
        return true;
    }

    std::unique_ptr<QTemporaryDir> dir_;
    const char* whyNot_ = "";
};

// The lines of a helper's output that start with one of `kinds` ("asked", "said", "done"...).
QStringList linesOf(const QString& out, const QString& kinds)
{
    return out.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^(%1)(: |$)").arg(kinds)));
}

} // namespace

// The same question for real in a folder of mode 0300 of another user (nobody), who asks it
// through the helper above: run as root only (which may become that user), as the tests are.
TEST(SplitWindows, TheQuestionFindsTheFilesInAFolderItsUserCannotList)
{
    const AsNobody nobody;
    if (nobody.whyNot()) GTEST_SKIP() << nobody.whyNot();
    const QString folder = nobody.path(QStringLiteral("drop box"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* f : {"x_2.mov", "x_7.mov", "x-002.mkv", "x-004.mkv", "x-006.mkv"}) ASSERT_TRUE(writeFile(QDir(folder).filePath(QString::fromLatin1(f)), "mine"));
    ASSERT_TRUE(AsNobody::own(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0300), 0);
    const QString out = nobody.run(QStringLiteral("SplitHelper.DISABLED_AsksAboutTheParts"), {{QStringLiteral("VISTRELLE_TEST_FOLDER"), folder}});
    EXPECT_EQ(linesOf(out, QStringLiteral("asked|taken")),
              QStringList({"asked: A file named \"x_2.mov\" already exists.", "taken: x_2.mov",
                           "asked: 2 files named like the parts already exist: \"x-002.mkv\" and \"x-004.mkv\".", "taken: x-002.mkv",
                           "taken: x-004.mkv"}))
        << out.toStdString();
}

// Every split into a folder its user (nobody) may write but not list (0300), through the tools'
// windows: the question names the earlier files at the parts' names; Keep keeps them and runs
// nothing; Replace splits, and the parts take their places (the folder itself cannot be opened to
// be flushed: its files are) while the earlier files go. Nothing of the split is left in the folder.
TEST(SplitWindows, KeepAndReplaceInAFolderItsUserCannotList)
{
    const AsNobody nobody;
    if (nobody.whyNot()) GTEST_SKIP() << nobody.whyNot();
    const QString movies = nobody.path(QStringLiteral("movies"));
    ASSERT_TRUE(QDir().mkpath(movies));
    ASSERT_EQ(::chmod(QFile::encodeName(movies).constData(), 0755), 0);
    struct Tool {
        const char* name;
        QString movie, destination;
        QStringList earlier;   // at the parts' names: replaced by a part, or removed
    };
    const Tool tools[] = {
        {"sQTime", movies + QStringLiteral("/film.mov"), QStringLiteral("Movie.mov"), {"Movie_2.mov"}},
        {"sMKV", movies + QStringLiteral("/film.mkv"), QStringLiteral("x.mkv"), {"x-002.mkv", "x-004.mkv"}},
        {"sAVI", movies + QStringLiteral("/film.avi"), QStringLiteral("x.avi"), {"x-002.avi", "x-004.avi"}},
    };
    ASSERT_TRUE(makeMovie(tools[0].movie, 6, QStringLiteral("32x24")));
    ASSERT_TRUE(makeLargeMovie(tools[1].movie));
    ASSERT_TRUE(makeLargeMovie(tools[2].movie));
    int n = 0;
    for (const Tool& t : tools) {
        for (const int answer : {0, 1}) {
            SCOPED_TRACE(std::string(t.name) + (answer ? ", Replace" : ", Keep"));
            const QString folder = nobody.path(QStringLiteral("drop box %1").arg(++n));
            ASSERT_TRUE(QDir().mkpath(folder));
            for (const QString& f : t.earlier) {
                ASSERT_TRUE(writeFile(QDir(folder).filePath(f), "mine"));
                ASSERT_TRUE(AsNobody::own(QDir(folder).filePath(f)));
            }
            ASSERT_TRUE(AsNobody::own(folder));
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0300), 0);
            const auto before = folderPrint(folder);
            const QString out = nobody.run(QStringLiteral("SplitHelper.DISABLED_SplitsThroughTheWindow"),
                                           {{QStringLiteral("VISTRELLE_TEST_TOOL"), QString::fromLatin1(t.name)},
                                            {QStringLiteral("VISTRELLE_TEST_MOVIE"), t.movie},
                                            {QStringLiteral("VISTRELLE_TEST_DESTINATION"), QDir(folder).filePath(t.destination)},
                                            {QStringLiteral("VISTRELLE_TEST_ANSWER"), QString::number(answer)}});
            const QStringList asked = linesOf(out, QStringLiteral("asked"));
            ASSERT_EQ(asked.size(), 1) << out.toStdString();
            for (const QString& f : t.earlier) EXPECT_TRUE(asked.first().contains(QLatin1Char('"') + f + QLatin1Char('"'))) << out.toStdString();
            EXPECT_TRUE(linesOf(out, QStringLiteral("said")).isEmpty()) << out.toStdString();
            EXPECT_TRUE(out.endsWith(QLatin1String("\nlog: "))) << out.toStdString();   // no message shown outside the tool
            const auto after = folderPrint(folder);
            if (answer == 0) {
                EXPECT_TRUE(linesOf(out, QStringLiteral("done")).isEmpty()) << out.toStdString();
                EXPECT_TRUE(after == before) << printDiff(before, after).toStdString();
                continue;
            }
            EXPECT_EQ(linesOf(out, QStringLiteral("done")).size(), 1) << out.toStdString();
            // The parts from the first on, each a movie; no earlier file left as it was; nothing else.
            QStringList parts;
            for (int i = 1; i < 30; ++i) {
                const QString name = QString::fromLatin1(t.name) == QLatin1String("sQTime") ? QStringLiteral("Movie_%1.mov").arg(i)
                                     : QString::fromLatin1(t.name) == QLatin1String("sMKV") ? split::mkvPartName(t.destination, i)
                                                                                            : split::aviPartName(QStringLiteral("x"), i);
                if (after.contains(name)) parts << name;
            }
            EXPECT_GE(parts.size(), 2) << printDiff(before, after).toStdString();
            for (const QString& p : parts) EXPECT_GT(movieSeconds(QDir(folder).filePath(p)), 0) << p.toStdString();
            for (const QString& f : t.earlier) EXPECT_NE(after.value(f), before.value(f)) << f.toStdString();
            EXPECT_EQ(after.size(), parts.size()) << printDiff(before, after).toStdString();
            EXPECT_EQ(QFileInfo(folder).permissions() & QFileDevice::ReadOwner, 0);
        }
    }
}

// The question takes the files as they were when it was shown. A file at a clip's name that another
// program changes afterwards, while the question is open (here the responder, before it answers
// "Replace") or while the split runs (once its first clip is written), is not the one agreed to:
// whether replaced by a new file or changed in place (same inode: rewritten, appended to,
// truncated, touched). sQTime's split then fails and says which file; the file stays exactly as the
// other program left it, and nothing else in the folder changes.
TEST(SplitWindows, AFileChangedAfterTheQuestionIsKeptAndTold)
{
    QTemporaryDir tmp;
    const QString folder = hostileFolder(tmp);
    const QString movie = QDir(folder).filePath(QStringLiteral("film.mov"));
    ASSERT_TRUE(makeMovie(movie, 6, QStringLiteral("32x24")));
    const QString mine = QDir(folder).filePath(QStringLiteral("Movie_2.mov"));
    QList<InPlaceChange> changes{{"replaced by another file", [](const QString& p) {
                                      // Written while the first still exists: never the same inode.
                                      return writeFile(p + QStringLiteral(".new"), "written while asked")
                                             && ::rename(QFile::encodeName(p + QStringLiteral(".new")).constData(), QFile::encodeName(p).constData()) == 0;
                                  }}};
    changes += inPlaceChanges();
    struct Changing : Recorder {
        int confirm(const msg::Confirm& c) override
        {
            if (change) change();
            return Recorder::confirm(c);
        }
        std::function<void()> change;
    } rec;
    const QString said = jobs::failedSplit(mine + QStringLiteral(" is not the file it was when you were asked: another program wrote there "
                                                                 "meanwhile. Nothing in the folder was changed."));
    for (const InPlaceChange& c : changes) {
        for (const bool duringSplit : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (duringSplit ? ", during the split" : ", during the question"));
            ASSERT_TRUE(writeFile(mine, "asked about, 21 bytes") && ageFile(mine));
            const auto before = folderPrint(folder);
            QString changedTo;
            files::Identity changedId;
            auto change = [&] {
                EXPECT_TRUE(c.change(mine));
                changedTo = readAll(mine);
                changedId = files::identityOf(mine);
            };
            rec.change = duringSplit ? std::function<void()>() : change;
            tools::setSplitHook([&](tools::SplitStep step, const QString& answer) {
                if (duringSplit && step == tools::SplitStep::ClipWritten && answer == QLatin1String("1")) change();
            });
            tools::handOff10(movieAt(movie));
            Window4k* k = Window4k::existing();
            ASSERT_TRUE(k);
            k->OutField1->setText(QDir(folder).filePath(QStringLiteral("Movie.mov")));
            k->DurationField1->setText(QStringLiteral("2"));
            k->DoneField1->clear();
            rec.confirms.clear();
            rec.messages.clear();
            rec.answers = {1};
            k->CreateButton1->click();
            EXPECT_EQ(rec.confirms, QStringList{"A file named \"Movie_2.mov\" already exists."});
            EXPECT_TRUE(waitFor([&] { return !rec.messages.isEmpty() || k->DoneField1->text() == QLatin1String("1"); }, 60000));
            EXPECT_TRUE(waitFor([] { return !ProgressBar4K::existing(); }));
            ProgressBar4K::waitForWorkers();
            tools::setSplitHook({});
            EXPECT_TRUE(k->DoneField1->text().isEmpty());
            EXPECT_EQ(rec.messages, QStringList{said});
            // The file as the other program left it; nothing else changed.
            EXPECT_EQ(readAll(mine), changedTo);
            EXPECT_TRUE(changedId.exists() && files::sameEntry(changedId, files::identityOf(mine)));
            auto expected = before;
            const auto after = folderPrint(folder);
            expected[QStringLiteral("Movie_2.mov")] = after.value(QStringLiteral("Movie_2.mov"));
            EXPECT_TRUE(after == expected) << printDiff(expected, after).toStdString();
        }
    }
    closeTool<Window4k>();
    EXPECT_TRUE(noCanary(tmp));
}

// ---- Real splits ----

TEST_F(SplitRun, MkvmergePartsTogetherLastTheMovie)
{
    const QString folder = hostileFolder(tmp);
    const QString movie = folder + QStringLiteral("/src $(touch canary).mkv");
    ASSERT_TRUE(makeLargeMovie(movie));
    const QString outDir = tmp.filePath(QStringLiteral("out dir %d"));
    QDir().mkpath(outDir);
    ASSERT_TRUE(split<Window4j>(movie, outDir + QStringLiteral("/x'-parts.mkv"), QStringLiteral("1"))) << rec.messages.join('|').toStdString();
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join('|').toStdString();
    const QStringList parts = partsOf(outDir + QStringLiteral("/x'-parts-001.mkv"));
    ASSERT_GE(parts.size(), 3);
    double total = 0;
    for (const QString& p : parts) total += movieSeconds(p);
    EXPECT_NEAR(total, movieSeconds(movie), 0.2);
    EXPECT_TRUE(QDir(outDir).entryList(QDir::Files).size() == parts.size());
    EXPECT_TRUE(noCanary(tmp));
}

// sMKV into a folder that may be written but not listed, where the user's x-002.mkv stands: the
// question names it, and once agreed to, the split succeeds and a part takes its place.
TEST_F(SplitRun, AnEarlierPartInAFolderThatCannotBeListedIsAskedAboutAndReplaced)
{
    const QString folder = hostileFolder(tmp);
    const QString movie = folder + QStringLiteral("/src.mkv");
    ASSERT_TRUE(makeLargeMovie(movie));
    const QString out = tmp.filePath(QStringLiteral("drop box"));
    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_TRUE(writeFile(out + QStringLiteral("/x-002.mkv"), "mine"));
    {
        Unlistable shut(out);
        rec.answers = {1};
        ASSERT_TRUE(split<Window4j>(movie, out + QStringLiteral("/x.mkv"), QStringLiteral("1"))) << rec.messages.join('|').toStdString();
    }
    EXPECT_EQ(rec.confirms, QStringList{"A file named \"x-002.mkv\" already exists."});
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join('|').toStdString();
    const QStringList parts = partsOf(out + QStringLiteral("/x-001.mkv"));
    ASSERT_GE(parts.size(), 3);
    EXPECT_GT(movieSeconds(out + QStringLiteral("/x-002.mkv")), 0);
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), parts.size());
    EXPECT_TRUE(noCanary(tmp));
}

TEST_F(SplitRun, AvisplitPartsAndItsFailure)
{
    const QString folder = hostileFolder(tmp);
    const QString movie = folder + QStringLiteral("/src $(touch canary).avi");
    ASSERT_TRUE(makeLargeMovie(movie));
    const QString dest = folder + QStringLiteral("/Movie.avi");
    ASSERT_TRUE(split<Window4l>(movie, dest, QStringLiteral("1"))) << rec.messages.join('|').toStdString();
    const QStringList parts = partsOf(folder + QStringLiteral("/Movie-001.avi"));
    ASSERT_GE(parts.size(), 3);
    double total = 0;
    for (const QString& p : parts) total += movieSeconds(p);
    EXPECT_NEAR(total, movieSeconds(movie), 0.2);
    EXPECT_FALSE(QFileInfo::exists(dest));

    // A Matroska movie named .avi: the job fails with avisplit's reason and leaves no part.
    const QString fake = folder + QStringLiteral("/fake.avi");
    ASSERT_TRUE(makeLargeMovie(folder + QStringLiteral("/real.mkv")));
    ASSERT_TRUE(QFile::rename(folder + QStringLiteral("/real.mkv"), fake));
    rec.messages.clear();
    EXPECT_FALSE(split<Window4l>(fake, folder + QStringLiteral("/Fake.avi"), QStringLiteral("1")));
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_TRUE(rec.messages.first().startsWith(QLatin1String("The split has failed. avisplit has failed (exit status 1). avisplit: ")));
    EXPECT_TRUE(rec.messages.first().endsWith(QStringLiteral("is not an AVI movie. The folder \"%1\" is as it was.").arg(folder)))
        << rec.messages.first().toStdString();
    EXPECT_TRUE(partsOf(folder + QStringLiteral("/Fake-001.avi")).isEmpty());
    EXPECT_TRUE(noCanary(tmp));
}

TEST_F(SplitRun, CancelLeavesNoPart)
{
    const QString movie = tmp.filePath(QStringLiteral("src.mkv"));
    ASSERT_TRUE(makeLargeMovie(movie));
    for (int tool = 0; tool < 2; ++tool) {
        tools::ToolWindow* w = tool == 0 ? static_cast<tools::ToolWindow*>(Window4j::instance()) : Window4l::instance();
        const QString src = tool == 0 ? movie : tmp.filePath(QStringLiteral("src.avi"));
        if (tool == 1) ASSERT_TRUE(programs::run(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-i", movie, "-c", "copy", src}).ok());
        w->InputField1->setText(src);
        w->DataSize1->setText(QString::number(QFileInfo(src).size()));
        w->OutField1->setText(tmp.filePath(QStringLiteral("Cut.mkv")));
        w->findChild<QLineEdit*>(QStringLiteral("DataField1"))->setText(QStringLiteral("1"));
        w->CreateButton1->click();
        jobs::ShellProgressWindow* p = tool == 0 ? static_cast<jobs::ShellProgressWindow*>(ProgressBar4J::existing())
                                                 : ProgressBar4L::existing();
        ASSERT_TRUE(p);
        QPointer<jobs::Job> job = p->job();
        ASSERT_TRUE(job);
        p->cancel();
        EXPECT_TRUE(waitFor([&] { return job.isNull(); }, 10000));
        EXPECT_TRUE(QDir(tmp.path()).entryList({QStringLiteral("Cut*")}).isEmpty()) << tool;
        EXPECT_NE(w->DoneField1->text(), QStringLiteral("1"));
    }
    EXPECT_TRUE(rec.messages.isEmpty());
}

// A destination holding "%d" under a German LANG that is not installed: the split works, and a
// split cancelled once it has written parts leaves none of them.
TEST_F(SplitRun, PercentDPartsUnderAnUninstalledLocale)
{
    const QByteArray lang = qgetenv("LANG");
    qputenv("LANG", "de_DE.UTF-8");
    auto restore = qScopeGuard([&] { lang.isNull() ? qunsetenv("LANG") : qputenv("LANG", lang); });
    const QString movie = tmp.filePath(QStringLiteral("src.mkv"));
    ASSERT_TRUE(makeMovie(movie, 12, QStringLiteral("320x240"),
                          {"-vf", "noise=alls=30:allf=t", "-c:v", "mpeg4", "-q:v", "3", "-g", "5"}));
    ASSERT_TRUE(writeFile(tmp.filePath(QStringLiteral("take.txt")), "mine"));
    auto takes = [&] { return QDir(tmp.path()).entryList({QStringLiteral("take*")}, QDir::Files | QDir::Hidden, QDir::Name); };

    ASSERT_TRUE(split<Window4j>(movie, tmp.filePath(QStringLiteral("take%d.mkv")), QStringLiteral("2")))
        << rec.messages.join('|').toStdString();
    ASSERT_GE(takes().size(), 4);
    EXPECT_EQ(takes().first(), QStringLiteral("take.txt"));
    double total = 0;
    for (int n = 1; n < takes().size(); ++n) total += movieSeconds(tmp.filePath(QStringLiteral("take%1.mkv").arg(n)));
    EXPECT_NEAR(total, movieSeconds(movie), 0.2);
    for (const QString& t : takes())
        if (t != QLatin1String("take.txt")) QFile::remove(tmp.filePath(t));

    Window4j* w = Window4j::instance();
    w->OutField1->setText(tmp.filePath(QStringLiteral("take%d.mkv")));
    w->DataField1->setText(QStringLiteral("1"));
    w->DoneField1->clear();
    w->CreateButton1->click();
    QPointer<ProgressBar4J> p = ProgressBar4J::existing();
    ASSERT_TRUE(p);
    QPointer<jobs::Job> job = p->job();
    ASSERT_TRUE(job);
    // mkvmerge in steps of about a millisecond until it has begun its second part (in the split's
    // staging folder: nothing reaches the destination's folder before the split has succeeded).
    const pid_t pid = pid_t(job->pid());
    ::kill(pid, SIGSTOP);
    for (int i = 0; i < 100000 && !QFileInfo::exists(stagedPart(tmp.path(), QStringLiteral("take2.mkv"))); ++i) {
        ::kill(pid, SIGCONT);
        ::usleep(1000);
        ::kill(pid, SIGSTOP);
    }
    EXPECT_TRUE(QFileInfo::exists(stagedPart(tmp.path(), QStringLiteral("take1.mkv"))));
    EXPECT_FALSE(QFileInfo::exists(stagedPart(tmp.path(), QStringLiteral("take6.mkv"))));
    p->cancel();
    ::kill(pid, SIGCONT);
    EXPECT_TRUE(waitFor([&] { return job.isNull(); }, 10000));
    EXPECT_EQ(takes(), QStringList{QStringLiteral("take.txt")});
    EXPECT_NE(w->DoneField1->text(), QStringLiteral("1"));
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join('|').toStdString();
}

// A splitter that exits 0 but writes only the first second: the job fails with what is wrong and
// the part goes.
TEST_F(SplitRun, PartsThatDoNotAddUpFailTheJob)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    ASSERT_FALSE(ffmpeg.isEmpty());
    const QString folder = hostileFolder(tmp);
    const QString movie = folder + QStringLiteral("/src.mkv");
    ASSERT_TRUE(makeLargeMovie(movie));
    qputenv("VISTRELLE_TEST_MOVIE", QFile::encodeName(movie));
    EXPECT_FALSE(splitWithFakeMkvmerge("#!/bin/sh\nwhile [ \"$1\" != -o ]; do shift; done\n\"" + QFile::encodeName(ffmpeg)
                                           + "\" -loglevel error -y -i \"$VISTRELLE_TEST_MOVIE\" -t 1 -c copy \"${2%.mkv}-001.mkv\"\n",
                                       movie, folder + QStringLiteral("/Cut.mkv")));
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_TRUE(rec.messages.first().startsWith(QLatin1String("The split has failed. In all, the parts' sound lasts 1.0 s, their picture 1.0 s. "
                                                              "The selected movie's sound lasts ")))
        << rec.messages.first().toStdString();
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("Cut*")}).isEmpty());
    EXPECT_TRUE(noCanary(tmp));
}

// A split's program names its own files in the staging folder, which bear the names of the user's
// files they are to replace (here x-002.mkv and x-003.mkv, agreed to be replaced): a line that
// names one, by its path there or, mkvmerge running in it, as "./NAME", is told by the system's
// reason after the name alone, and goes where it gives none; its notes on how the work goes (the
// index being written) are no reason; the other lines stay, a sentence each. A full drive it tells
// of is the staging folder's.
TEST_F(SplitRun, AFailedSplitNeverNamesItsOwnFilesAsTheUsers)
{
    const QString folder = hostileFolder(tmp);
    const QString movie = folder + QStringLiteral("/src.mkv");
    ASSERT_TRUE(makeLargeMovie(movie));
    for (const char* f : {"x-002.mkv", "x-003.mkv"}) ASSERT_TRUE(writeFile(folder + QLatin1Char('/') + QLatin1String(f), "mine"));
    const auto before = folderPrint(folder);
    rec.answers = {1};
    EXPECT_FALSE(splitWithFakeMkvmerge("#!/bin/sh\nwhile [ \"$1\" != -o ]; do shift; done\nprintf made > \"${2%.mkv}-001.mkv\"\n"
                                       "echo \"Warning: '../up.mkv' was left as it is\"\n"
                                       "echo \"The file '${2%.mkv}-001.mkv' has been opened for writing.\"\n"
                                       "printf 'Progress: 5%%\\r'\necho 'The cue entries (the index) are being written...'\n"
                                       "echo \"Error: The file '$PWD/x-002.mkv' could not be opened for writing: open file error.\"\n"
                                       "echo \"Error: ${2%.mkv}-003.mkv: No space left on device\"\nexit 2\n",
                                       movie, folder + QStringLiteral("/x.mkv")));
    EXPECT_EQ(rec.messages, QStringList{QStringLiteral("The split has failed. mkvmerge has failed (exit status 2). Warning: '../up.mkv' was left "
                                                       "as it is. The split could not write its own files: open file error; No space left "
                                                       "on device. The drive mounted at \"%1\" is full. The folder \"%2\" is as it was.")
                                            .arg(jobs::mountPointOf(folder), folder)});
    EXPECT_TRUE(folderPrint(folder) == before) << printDiff(before, folderPrint(folder)).toStdString();
}

// Each split into a folder where the user's earlier files stand at its parts' names, agreed to be
// replaced, failing on its own files: a drive that fills up while the parts are written (a small
// file system, where this user may mount one), and a part whose flush to disk fails in the last
// step. The message gives the system's reason, the full drive, and what became of the folder, names none of the
// user's files (none was touched: never one "written", "opened" or that "could not be written"),
// and runs as sentences, each with its full stop, one space apart. The folder is as it was.
TEST_F(SplitRun, AFullDriveOrAFailedFlushIsToldWithoutTheUsersFiles)
{
    const QString movies = hostileFolder(tmp);
    struct Tool {
        const char* name;
        QString movie, destination;   // the destination's file name
        QStringList earlier;
        const char* program;          // what the message names first on a full drive ("": nothing)
    };
    const Tool tools[] = {
        {"sQTime", movies + QStringLiteral("/film.mov"), QStringLiteral("Movie.mov"), {"Movie_1.mov", "Movie_2.mov", "Movie_3.mov"}, ""},
        {"sMKV", movies + QStringLiteral("/film.mkv"), QStringLiteral("x.mkv"), {"x-001.mkv", "x-002.mkv", "x-003.mkv", "x-004.mkv"},
         "mkvmerge has failed (exit status 2)."},
        {"sAVI", movies + QStringLiteral("/film.avi"), QStringLiteral("x.avi"), {"x-001.avi", "x-002.avi", "x-003.avi", "x-004.avi"},
         "avisplit has failed (exit status 1)."},
    };
    for (const Tool& t : tools) ASSERT_TRUE(makeLargeMovie(t.movie)) << t.name;
    const QString eio = files::systemReason(EIO);
    int n = 0;
    for (const Tool& t : tools) {
        for (const bool full : {true, false}) {
            SCOPED_TRACE(std::string(t.name) + (full ? ", a full drive" : ", a failed flush"));
            const QString folder = tmp.filePath(QStringLiteral("drive %1").arg(++n));
            ASSERT_TRUE(QDir().mkpath(folder));
            struct Unmount {
                QString at;
                ~Unmount() { if (!at.isEmpty()) ::umount2(QFile::encodeName(at).constData(), MNT_DETACH); }
            } unmount;
            if (full) {
                // Room for the earlier files and about one part of the movie's three or more.
                const QByteArray size = "size=" + QByteArray::number(QFileInfo(t.movie).size() / 1024 / 2) + "k";
                if (::geteuid() != 0 || ::mount("none", QFile::encodeName(folder).constData(), "tmpfs", 0, size.constData()) != 0) {
                    std::printf("skipped: %s, no small drive to fill here\n", t.name);
                    continue;
                }
                unmount.at = folder;
            }
            for (const QString& f : t.earlier) ASSERT_TRUE(writeFile(QDir(folder).filePath(f), "mine"));
            const auto before = folderPrint(folder);
            // The flush of the first part to disk, in the staging folder, before anything moves.
            bool flushed = false;
            if (!full)
                jobs::setStagingHook({}, [&](const QString& path) {
                    if (flushed || !path.contains(QLatin1String("/.vistrelle_split_")) || QFileInfo(path).fileName().startsWith(QLatin1Char('.')))
                        return 0;
                    flushed = true;
                    return EIO;
                });
            rec.messages.clear();
            rec.answers = {1};
            const QString dest = QDir(folder).filePath(t.destination);
            bool done = false;
            if (QLatin1String(t.name) == QLatin1String("sQTime")) {
                tools::handOff10(movieAt(t.movie));
                Window4k* k = Window4k::existing();
                ASSERT_TRUE(k);
                k->OutField1->setText(dest);
                k->DurationField1->setText(QStringLiteral("1"));
                k->DoneField1->clear();
                done = clipsSplit(k, rec.messages, 120000);
                closeTool<Window4k>();
            } else {
                done = QLatin1String(t.name) == QLatin1String("sMKV") ? split<Window4j>(t.movie, dest, QStringLiteral("1"))
                                                                       : split<Window4l>(t.movie, dest, QStringLiteral("1"));
            }
            jobs::setStagingHook({});
            EXPECT_FALSE(done);
            EXPECT_EQ(flushed, !full);
            ASSERT_EQ(rec.messages.size(), 1) << rec.messages.join('|').toStdString();
            const QString said = rec.messages.first();
            if (full) {
                EXPECT_TRUE(said.startsWith(QStringLiteral("The split has failed. ") + QLatin1String(t.program))) << said.toStdString();
                EXPECT_TRUE(said.contains(QStringLiteral(" The split could not write its own files: No space left on device. "
                                                         "The drive mounted at \"%1\" is full. ").arg(folder)))
                    << said.toStdString();
                EXPECT_TRUE(said.endsWith(QStringLiteral(". The folder \"%1\" is as it was.").arg(folder))) << said.toStdString();
            } else {
                EXPECT_EQ(said, QStringLiteral("The split has failed. The split could not write its own files: %1. "
                                               "Nothing in the folder was changed.").arg(eio));
            }
            for (const QString& f : t.earlier) EXPECT_FALSE(said.contains(f)) << said.toStdString();
            for (const char* never : {"opened", "\n", "  ", ".vistrelle_"})
                EXPECT_FALSE(said.contains(QLatin1String(never))) << never << ": " << said.toStdString();
            EXPECT_TRUE(folderPrint(folder) == before) << printDiff(before, folderPrint(folder)).toStdString();
            EXPECT_TRUE(QDir(folder).entryList({QStringLiteral(".vistrelle*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
        }
    }
    EXPECT_TRUE(noCanary(tmp));
}

// ---- A size split changes nothing until it has succeeded ----

namespace {


} // namespace

// sMKV with "-001" names and with "%d", and sAVI, over parts of an earlier, longer split: the
// question says what happens to them; a cancel, a program that dies and a part that cannot take
// its place each leave every file of the folder as it was; the split that succeeds puts its parts
// in place and only then removes the earlier parts it did not write again.
TEST_F(SplitRun, SizeSplitsChangeNothingUntilTheySucceed)
{
    const struct Case {
        bool avi;
        const char* dest;
        QStringList again, stale;   // earlier parts the split writes again, and the others
        const char* second;         // its second part's name
        const char* asked;
    } cases[] = {
        {false, "x.mkv", {"x-001.mkv"}, {"x-030.mkv", "x-040.mkv"}, "x-002.mkv",
         "3 files named like the parts already exist: \"x-001.mkv\", \"x-030.mkv\" and \"x-040.mkv\"."},
        {false, "x%d.mkv", {"x1.mkv"}, {"x30.mkv", "x100.mkv"}, "x2.mkv",
         "3 files named like the parts already exist: \"x1.mkv\", \"x30.mkv\" and \"x100.mkv\"."},
        {true, "x.avi", {"x-001.avi"}, {"x-030.avi"}, "x-002.avi",
         "2 files named like the parts already exist: \"x-001.avi\" and \"x-030.avi\"."},
    };
    const QString explained = QStringLiteral("Splitting replaces those it writes again and, once it has succeeded, removes the others.");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dest);
        const QString folder = hostileFolder(tmp) + QStringLiteral("/case %1").arg(++n);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString movie = folder + (c.avi ? QStringLiteral("/src $(touch canary).avi") : QStringLiteral("/src $(touch canary).mkv"));
        ASSERT_TRUE(makeMovie(movie, 6, QStringLiteral("320x240"), {"-vf", "noise=alls=30:allf=t", "-c:v", "mpeg4", "-q:v", "3", "-g", "5"}));
        ASSERT_TRUE(writeFile(folder + QStringLiteral("/keep.txt"), "mine"));
        for (const QString& f : c.again + c.stale) ASSERT_TRUE(writeFile(folder + QLatin1Char('/') + f, "earlier " + f.toUtf8()));
        // An earlier part that is a link: the link goes, not what it names.
        const QString link = folder + QLatin1Char('/') + c.stale.last();
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(QStringLiteral("keep.txt"), link));
        const QString dest = folder + QLatin1Char('/') + QString::fromUtf8(c.dest);
        const auto before = folderPrint(folder);
        tools::ToolWindow* w = c.avi ? static_cast<tools::ToolWindow*>(Window4l::instance()) : Window4j::instance();
        auto progress = [&]() -> jobs::ShellProgressWindow* {
            return c.avi ? static_cast<jobs::ShellProgressWindow*>(ProgressBar4L::existing()) : ProgressBar4J::existing();
        };

        // Split, the question answered Replace; the program held once it has begun its second part,
        // nothing of the folder changed but the staging folder.
        auto start = [&](const QMap<QString, QString>& now) -> QPointer<jobs::Job> {
            w->InputField1->setText(movie);
            w->DataSize1->setText(QString::number(QFileInfo(movie).size()));
            w->OutField1->setText(dest);
            w->findChild<QLineEdit*>(QStringLiteral("DataField1"))->setText(QStringLiteral("1"));
            w->DoneField1->clear();
            rec.confirms.clear();
            rec.explanations.clear();
            rec.messages.clear();
            rec.answers = {1};
            w->CreateButton1->click();
            EXPECT_EQ(rec.confirms, QStringList{QString::fromUtf8(c.asked)});
            EXPECT_EQ(rec.explanations, QStringList{explained});
            jobs::ShellProgressWindow* p = progress();
            if (!p || !p->job()) return nullptr;
            QPointer<jobs::Job> job = p->job();
            const pid_t pid = pid_t(job->pid());
            ::kill(pid, SIGSTOP);
            for (int i = 0; i < 100000 && !QFileInfo::exists(stagedPart(folder, QString::fromUtf8(c.second))); ++i) {
                ::kill(pid, SIGCONT);
                ::usleep(1000);
                ::kill(pid, SIGSTOP);
            }
            EXPECT_TRUE(QFileInfo::exists(stagedPart(folder, QString::fromUtf8(c.second))));
            auto outside = folderPrint(folder);
            outside.removeIf([](const auto& e) { return e.key().startsWith(QLatin1String(".vistrelle_split_")); });
            EXPECT_TRUE(outside == now) << printDiff(now, outside).toStdString();
            return job;
        };

        // Cancelled.
        QPointer<jobs::Job> job = start(before);
        ASSERT_TRUE(job);
        const pid_t pid = pid_t(job->pid());
        progress()->cancel();
        ::kill(pid, SIGCONT);
        EXPECT_TRUE(waitFor([&] { return job.isNull(); }, 10000));
        EXPECT_TRUE(folderPrint(folder) == before) << printDiff(before, folderPrint(folder)).toStdString();
        EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join('|').toStdString();

        // The program dies.
        job = start(before);
        ASSERT_TRUE(job);
        ::kill(pid_t(job->pid()), SIGKILL);
        ASSERT_TRUE(waitFor([&] { return !rec.messages.isEmpty() && !progress(); }, 10000));
        EXPECT_TRUE(rec.messages.first().contains(QLatin1String(" stopped on signal 9 "))) << rec.messages.first().toStdString();
        EXPECT_TRUE(folderPrint(folder) == before) << printDiff(before, folderPrint(folder)).toStdString();
        EXPECT_NE(w->DoneField1->text(), QStringLiteral("1"));

        // A folder at the second part's name: named before the split starts, and nothing runs.
        const QString blocker = folder + QLatin1Char('/') + QString::fromUtf8(c.second);
        ASSERT_TRUE(QFile::remove(blocker) || !QFileInfo::exists(blocker));
        ASSERT_TRUE(QDir().mkdir(blocker));
        auto blocked = folderPrint(folder);
        w->DoneField1->clear();
        rec.messages.clear();
        rec.confirms.clear();
        w->CreateButton1->click();
        EXPECT_EQ(rec.messages, QStringList{QStringLiteral("The folder \"%1\" has the name of a part the split writes. "
                                                           "Please choose another destination.").arg(QString::fromUtf8(c.second))});
        EXPECT_TRUE(rec.confirms.isEmpty());
        EXPECT_FALSE(progress());
        EXPECT_TRUE(folderPrint(folder) == blocked) << printDiff(blocked, folderPrint(folder)).toStdString();
        ASSERT_TRUE(QDir().rmdir(blocker));

        // The folder comes while the program runs: its parts add up, but the second cannot take its
        // place, and nothing moves.
        job = start(before);
        ASSERT_TRUE(job);
        ASSERT_TRUE(QDir().mkdir(blocker));
        blocked = folderPrint(folder);
        blocked.removeIf([](const auto& e) { return e.key().startsWith(QLatin1String(".vistrelle_split_")); });
        ::kill(pid_t(job->pid()), SIGCONT);
        ASSERT_TRUE(waitFor([&] { return !rec.messages.isEmpty() && !progress(); }, 60000));
        EXPECT_EQ(rec.messages, QStringList{QStringLiteral("The split has failed. ") + blocker +
                                            QStringLiteral(" is a folder, so the part of that name cannot take its place. "
                                                           "Nothing in the folder was changed.")});
        EXPECT_TRUE(folderPrint(folder) == blocked) << printDiff(blocked, folderPrint(folder)).toStdString();
        ASSERT_TRUE(QDir().rmdir(blocker));

        // Success.
        job = start(before);
        ASSERT_TRUE(job);
        ::kill(pid_t(job->pid()), SIGCONT);
        ASSERT_TRUE(waitFor([&] { return w->DoneField1->text() == QLatin1String("1") && !progress(); }, 60000))
            << rec.messages.join('|').toStdString();
        EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join('|').toStdString();
        const auto after = folderPrint(folder);
        QStringList parts;
        for (int i = 1; i < 30; ++i) {
            const QString name = c.avi ? split::aviPartName(QStringLiteral("x"), i) : split::mkvPartName(QString::fromUtf8(c.dest), i);
            if (after.contains(name)) parts << name;
        }
        ASSERT_GE(parts.size(), 3);
        double total = 0;
        for (const QString& p : parts) total += movieSeconds(folder + QLatin1Char('/') + p);
        EXPECT_NEAR(total, movieSeconds(movie), 0.5);
        for (const QString& f : c.again) EXPECT_NE(after.value(f), before.value(f)) << f.toStdString();
        for (const QString& f : c.stale) EXPECT_FALSE(after.contains(f)) << f.toStdString();
        // Everything else is as it was: the movie and keep.txt, and no staging folder is left.
        auto others = before;
        for (const QString& f : c.again + c.stale) others.remove(f);
        auto rest = after;
        for (const QString& p : parts) rest.remove(p);
        EXPECT_TRUE(rest == others) << printDiff(others, rest).toStdString();
        closeTool<Window4j>();
        closeTool<Window4l>();
    }
    EXPECT_TRUE(noCanary(tmp));

    // One file named like a part.
    const QString one = tmp.filePath(QStringLiteral("one"));
    ASSERT_TRUE(QDir().mkpath(one) && writeFile(one + QStringLiteral("/y-002.mkv"), "earlier"));
    rec.confirms.clear();
    rec.explanations.clear();
    jobs::EarlierFiles taken;
    EXPECT_FALSE(split::confirmPartNames([&](int i) { return one + QLatin1Char('/') + split::mkvPartName(QStringLiteral("y.mkv"), i); }, 999,
                                         tmp.filePath(QStringLiteral("m.mkv")), QStringLiteral("part"), &taken));
    EXPECT_EQ(rec.confirms, QStringList{QStringLiteral("A file named \"y-002.mkv\" already exists.")});
    EXPECT_EQ(rec.explanations,
              QStringList{QStringLiteral("Splitting replaces it if it writes that part again and otherwise, once it has succeeded, removes it.")});
    EXPECT_TRUE(taken.isEmpty());
    EXPECT_EQ(readAll(one + QStringLiteral("/y-002.mkv")), QStringLiteral("earlier"));
}

// The helper: sMKV through its window on VISTRELLE_TEST_SPLIT_MOVIE to VISTRELLE_TEST_SPLIT_DESTINATION
// (parts already there replaced), mkvmerge held once it has begun its first part, until the program
// is killed.
TEST(SplitHelper, DISABLED_HoldsASplitUntilKilled)
{
    const QString movie = qEnvironmentVariable("VISTRELLE_TEST_SPLIT_MOVIE");
    const QString dest = qEnvironmentVariable("VISTRELLE_TEST_SPLIT_DESTINATION");
    if (movie.isEmpty() || dest.isEmpty()) GTEST_SKIP();
    Recorder rec;
    rec.answers = {1};
    Window4j* w = Window4j::instance();
    w->InputField1->setText(movie);
    w->DataSize1->setText(QString::number(QFileInfo(movie).size()));
    w->OutField1->setText(dest);
    w->DataField1->setText(QStringLiteral("1"));
    w->CreateButton1->click();
    ProgressBar4J* p = ProgressBar4J::existing();
    ASSERT_TRUE(p && p->job());
    const pid_t pid = pid_t(p->job()->pid());
    const QString folder = QFileInfo(dest).absolutePath();
    const QString first = split::mkvPartName(QFileInfo(dest).fileName(), 1);
    ::kill(pid, SIGSTOP);
    for (int i = 0; i < 100000 && !QFileInfo::exists(stagedPart(folder, first)); ++i) {
        ::kill(pid, SIGCONT);
        ::usleep(1000);
        ::kill(pid, SIGSTOP);
    }
    std::printf("staging %s\n", QFile::encodeName(QFileInfo(stagedPart(folder, first)).absolutePath()).constData());
    std::fflush(stdout);
    QCoreApplication::exec();
}

// kill -9 in the middle of a split: the next start removes its staging folder, follows no link that
// its notes name, and the destination's folder is as it was before the split.
TEST(SplitLifetime, AStagingFolderLeftByAKilledProgramGoesAtTheNextStart)
{
    QTemporaryDir temp, tmp;
    const QString folder = hostileFolder(tmp);
    const QString movie = folder + QStringLiteral("/src $(touch canary).mkv");
    ASSERT_TRUE(makeMovie(movie, 6, QStringLiteral("320x240"), {"-vf", "noise=alls=30:allf=t", "-c:v", "mpeg4", "-q:v", "3", "-g", "5"}));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/x1.mkv"), "earlier"));
    const auto before = folderPrint(folder);

    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    env.insert(QStringLiteral("VISTRELLE_MESSAGE_LOG"), tmp.filePath(QStringLiteral("messages.log")));   // never a message box
    env.insert(QStringLiteral("VISTRELLE_TEST_SPLIT_MOVIE"), movie);
    env.insert(QStringLiteral("VISTRELLE_TEST_SPLIT_DESTINATION"), folder + QStringLiteral("/x%d.mkv"));
    helper.setProcessEnvironment(env);
    helper.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_also_run_disabled_tests", "--gtest_filter=SplitHelper.DISABLED_HoldsASplitUntilKilled"});
    QByteArray out;
    while (!out.contains("\nstaging ") && helper.waitForReadyRead(30000)) out += helper.readAllStandardOutput();
    while (!out.endsWith('\n') && helper.waitForReadyRead(5000)) out += helper.readAllStandardOutput();
    const qsizetype at = out.indexOf("\nstaging ");
    ASSERT_GE(at, 0) << out.constData();
    const QString staging = QFile::decodeName(out.mid(at + 9, out.indexOf('\n', at + 1) - at - 9));
    EXPECT_TRUE(QFileInfo(staging).isDir()) << staging.toStdString();
    EXPECT_TRUE(QFileInfo::exists(staging + QStringLiteral("/x1.mkv")));
    ::kill(pid_t(helper.processId()), SIGKILL);
    ASSERT_TRUE(helper.waitForFinished(5000));

    // A link with a staging folder's name in the dead program's notes: it names a folder of ours
    // that must stay whole.
    const QStringList jobDirs = QDir(temp.path()).entryList({QStringLiteral("vistrelle-job-*")}, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(jobDirs.size(), 1);
    const QString mine = tmp.filePath(QStringLiteral("mine"));
    ASSERT_TRUE(QDir().mkpath(mine) && writeFile(mine + QStringLiteral("/keep.txt"), "mine"));
    const QString link = tmp.filePath(QStringLiteral(".vistrelle_split_link"));
    ASSERT_TRUE(QFile::link(mine, link));
    jobs::recordTemporary(QDir(temp.path()).filePath(jobDirs.first()), link);

    EXPECT_EQ(jobs::removeLeftovers(temp.path()), 1);
    EXPECT_FALSE(QFileInfo::exists(staging));
    EXPECT_TRUE(folderPrint(folder) == before) << printDiff(before, folderPrint(folder)).toStdString();
    EXPECT_EQ(readAll(mine + QStringLiteral("/keep.txt")), QStringLiteral("mine"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(noCanary(tmp));
}
