// The output check's reading of a file's streams (media::streams): its time per file on the kinds
// of files the tools read and write, 60 s at 640x360 each, and on an AVI whose sound stops at half
// (the tail holds no sound, so the reading goes further back). Prints the median of the runs in
// milliseconds (target: a few ms, since the check runs on the GUI thread).
//   bench_streams [runs]        default 21
#include "BenchFigures.h"
#include "platform/Media.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {
bool ffmpeg(const QStringList& args)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffmpeg"), QStringList{"-loglevel", "error", "-y"} + args);
    return p.waitForFinished(300000) && p.exitCode() == 0;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 21;
    QTemporaryDir dir;
    const QStringList source{"-f", "lavfi", "-i", "testsrc2=duration=60:size=640x360:rate=25", "-f", "lavfi", "-i", "sine=duration=60"};
    struct File { const char* name; QStringList args; };
    const File files[] = {
        {"h264-aac.mp4", source + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}},
        {"mpeg4-mp3.avi", source + QStringList{"-c:v", "mpeg4", "-c:a", "libmp3lame"}},
        {"mpeg4-pcm.mkv", source + QStringList{"-c:v", "mpeg4", "-c:a", "pcm_s16le"}},
        {"h264-aac.ts", source + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}},
        {"sound.wav", QStringList{"-f", "lavfi", "-i", "sine=duration=60"}},
        {"half-sound.avi", QStringList{"-f", "lavfi", "-i", "testsrc2=duration=60:size=640x360:rate=25", "-f", "lavfi", "-i",
                                       "sine=duration=30", "-c:v", "mpeg4", "-c:a", "libmp3lame"}},
    };
    std::printf("%-16s %9s %9s %9s\n", "file", "ms", "picture", "sound");
    for (const File& f : files) {
        const QString path = QDir(dir.path()).filePath(QString::fromLatin1(f.name));
        if (!ffmpeg(f.args + QStringList{path})) {
            std::printf("%-16s (ffmpeg failed)\n", f.name);
            continue;
        }
        media::streams(path);   // the file in the page cache, the libraries loaded
        std::vector<double> ms;
        media::Facts facts;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            facts = media::streams(path);
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::printf("%-16s %9.2f %8.2fs %8.2fs\n", f.name, benchfig::median(ms), facts.picture.seconds, facts.sound.seconds);
    }
    return 0;
}
