#include "jobs/Reasons.h"

#include "platform/Files.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <sys/statvfs.h>
#include <unistd.h>

namespace jobs {

namespace {

// The usual lines, each a pattern of the whole line as printed (leading blanks kept, trailing
// ones dropped), recorded from Debian's programs.
const char* const kUsual[] = {
    // Any of them: a message said again ("    Last message repeated 1 times").
    R"(\s*Last message repeated \d+ times?)",
    // ffmpeg's banner and its description of the files it reads and writes: the indented lines are
    // the libraries and their build, each file's and stream's metadata and side data ("key : value",
    // a long value going on at " : ..."), its duration, streams, chapters and programs.
    R"((ffmpeg|ffprobe) version .*)",
    R"(\s+(built with|configuration:) .*)",
    R"(\s+lib\w+\s+\d+\.\s*\d+\.\s*\d+ / .*)",
    R"(\s+[^:]*:(\s.*)?)",
    R"(\s+(Stream|Chapter) #\d+[:.]\d+.*)",
    R"(\s+Program \d+.*)",
    R"((Input|Output) #\d+, .*, (from|to) '.*':)",
    R"(Stream mapping:)",
    R"(Press \[q\] to stop, \[\?\] for help)",
    // mencoder's and mplayer's banner, what they read the movie with and how they write it.
    R"((MEncoder|MPlayer) .*\(C\) .*MPlayer Team)",
    R"(success: format: .*)",
    R"(lib\w+ version [\d.]+ \(\w+\))",
    R"(\S+ file format detected\.)",
    R"(\[(lavf|aviheader)\] .*)",
    R"(\[mkv\] (Track ID \d+: |Will play (video|audio) track ).*)",
    R"((VIDEO|AUDIO):\s+.*)",
    R"(\[V\] filefmt:.*)",
    R"(=+)",
    R"(Opening (audio|video) (decoder|filter|encoder): .*)",
    R"(Selected (audio|video) codec: .*)",
    R"(Expand: .*)",
    R"((MP3|PCM|AC3) audio selected\.)",
    R"(Could not find matching colorspace - retrying with -vf scale\.\.\.)",
    R"(Movie-Aspect is .*)",
    R"(\[swscaler @ 0x[0-9a-f]+\]\s*\w+ scaler, from .*)",
    R"(\[\w+ @ 0x[0-9a-f]+\]\s*Requested frame threading with a custom get_buffer2\(\) implementation .*)",
    R"((videocodec|audiocodec|xvid): .*)",
    R"(ODML: .*)",
    R"(Setting audio delay to .*)",
    R"(Forcing audio preload to .*)",
    R"(Writing (header|index)\.\.\.)",
    R"(Skipping frame!)",
    R"(Flushing video frames\.)",
    R"(\d+ duplicate frame\(s\)!)",
    R"((Video|Audio) stream: .*)",
    R"(Exiting\.\.\.( \((End of file|Quit)\))?)",
    // mplayer's: no remote control here, the sound written as PCM, its figures and its advice for
    // a slow system (every decoding run is "too slow" to play).
    R"(do_connect: could not connect to socket)",
    R"(connect: No such file or directory)",
    R"(Failed to open LIRC support\. .*)",
    R"(Creating config file: .*)",
    R"(Playing .*\.)",
    R"(Clip info:)",
    R"(Load subtitles in .*)",
    R"(\[AO PCM\] .*)",
    R"(PCM: Samplerate: .*)",
    R"((AO|VO): \[\w+\] .*)",
    R"(Starting playback\.\.\.)",
    R"(\s*\*+( Your system is too SLOW to play this!\s+\*+)?)",
    R"(Possible reasons, problems, workarounds:)",
    R"(- (Most common|Slow video output|Slow CPU|Broken file|Slow media|Are you using -cache).*)",
    R"(\s+(- (Try|Experiment|Don't try) |e\.g\. -vfm ).*)",
    R"(Read DOCS/HTML/.*)",
    R"(If none of this helps you, read DOCS/HTML/.*)",
    R"(BENCHMARK[s%]: .*)",
    R"(dump: \d+ bytes written to '.*'\.)",
    R"(Core dumped ;\))",
};

const QRegularExpression& usualLines()
{
    static const QRegularExpression re = [] {
        QStringList alternatives;
        for (const char* p : kUsual) alternatives << QStringLiteral("(?:%1)").arg(QString::fromLatin1(p));
        QRegularExpression r(QStringLiteral("^(?:%1)$").arg(alternatives.join(QLatin1Char('|'))));
        r.optimize();
        return r;
    }();
    return re;
}

} // namespace

bool isUsualLine(const QString& line)
{
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace()) --end;
    if (end == 0) return true;
    return usualLines().match(QStringView(line).left(end)).hasMatch();
}

bool driveFull(const QString& path)
{
    QString at = path;
    const QFileInfo fi(path);
    if (!fi.exists()) at = fi.absolutePath();
    struct statvfs s {};
    if (::statvfs(QFile::encodeName(at).constData(), &s) != 0) return false;
    // The super-user's programs may also fill the blocks the file system keeps for it.
    const unsigned long long blocks = ::geteuid() == 0 ? s.f_bfree : s.f_bavail;
    return blocks * (unsigned long long)(s.f_frsize ? s.f_frsize : s.f_bsize) < (unsigned long long)kFullDriveMargin;
}

QString notWrittenWhole(const QString& name)
{
    return QStringLiteral("\"%1\" could not be written whole: %2.").arg(name, files::systemReason(ENOSPC));
}

bool tellsFullDrive(const QString& text) { return text.contains(files::systemReason(ENOSPC)); }

QString withDestinations(const QString& text, const QList<Renamed>& outputs)
{
    QString t = text;
    for (const Renamed& r : outputs) {
        if (r.temporary.isEmpty() || r.destination.isEmpty()) continue;
        const QString absolute = QFileInfo(r.temporary).absoluteFilePath();
        const QString canonicalFolder = QFileInfo(QFileInfo(r.temporary).absolutePath()).canonicalFilePath();
        QStringList spellings{r.temporary, absolute};
        if (!canonicalFolder.isEmpty()) spellings << canonicalFolder + QLatin1Char('/') + QFileInfo(r.temporary).fileName();
        spellings.removeDuplicates();
        // The longest spelling first, so that a shorter one is never found inside a longer one.
        std::sort(spellings.begin(), spellings.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
        for (const QString& s : spellings) t.replace(s, r.destination);
        // A program run in the destination's folder names the temporary by its name alone.
        t.replace(QFileInfo(r.temporary).fileName(), QFileInfo(r.destination).fileName());
    }
    return t;
}

} // namespace jobs
