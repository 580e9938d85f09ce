#pragma once
// The texts, counts, checks and output names of the three split tools, apart from their windows.
#include "jobs/Staging.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace split {

// A count as the preview writes it: whole numbers in plain digits, "INF" for an infinite one,
// "NAN" for 0 / 0.
QString countText(double count);
// "The file would be split into N clips."
QString previewText(double count);

// Parts of a movie of `bytes` bytes (a decimal text) in parts of `megabytes` MiB, rounded up.
double sizeCount(const QString& bytes, const QString& megabytes);
// Clips of `seconds` seconds in a movie of `duration` seconds (both texts), rounded up.
double durationCount(const QString& duration, const QString& seconds);

// What the preview writes for the text of the part field: nothing for "0" (keepCount: the count
// field stays as it was) and for a text that is no number (the count field empties).
struct Preview {
    QString sentence;
    QString count;
    bool keepCount = false;
};
Preview preview(const QString& field, double count);

// "The original file size is 1,177.38 MB" for a size in bytes (a decimal text).
QString sizeSentence(const QString& bytes);
// "This movie has about 42 seconds in duration (00:00:42)".
QString durationSentence(double seconds);
// The duration in seconds as decimal text ("42.7", "0").
QString durationValue(double seconds);

// The checks of Split between the destination and the folder; "" when they pass, else the message.
QString checkSizeSplit(const QString& field, const QString& bytes, const QString& sentence);
QString checkDurationSplit(const QString& field, const QString& duration, const QString& sentence);

// Output names. mkvmerge names part n of "Movie.mkv" "Movie-00n.mkv" ("Movie" gives "Movie-001",
// "a%db.mkv" gives "a1b.mkv", "a%03db.mkv" "a001b.mkv"): file names, no folder.
QString mkvPartName(const QString& fileName, int n);
// avisplit's output base for a destination: the destination less a final ".avi" (any case).
QString aviBase(const QString& destination);
QString aviPartName(const QString& base, int n);   // BASE-00n.avi

// "\"a\"", "\"a\" and \"b\"", "\"a\", \"b\" and \"c\"": the file names of `paths`, quoted, the first `most` of
// them, then "and N more".
constexpr int kNamesShown = 5;
QString quotedNames(const QStringList& paths, int most = kNamesShown);

// What a split does with the earlier files named like its parts.
enum class Earlier {
    Replaced,            // those at the names of the parts it writes are replaced (the duration split)
    ReplacedOrRemoved,   // and the others go too (the size splits: their count is an estimate)
};

// Before a split writes its parts (names from nameOf(1..count), `count` being how many it is to
// write): refuses a part that would be the movie itself and a folder at the name of a part it
// writes (named in the message), then asks before the files that have the parts' names are
// replaced, naming them (default: keep them, and stop). True: go on. Nothing changes now.
// With `taken`, *taken gets the files the user agreed to lose as they were when the question was
// shown (no folder among them), for the last step to take only them: a file put at one of the
// names while the question is open is not one of them. The names are found in a folder that may
// not be listed too (jobs::existingParts looks them up one by one). Earlier::Replaced: the files at the names 1..count.
// Earlier::ReplacedOrRemoved (the size splits, whose parts move into place only once the split has
// succeeded, and which take away every earlier part, jobs::existingParts): the files at any
// part's name, and the question says that those the split writes again are replaced and the
// others removed, once it has succeeded; a folder at any part's name is refused, the count being
// only an estimate. Without `taken` the question is the duration split's.
bool confirmPartNames(const std::function<QString(int)>& nameOf, int count, const QString& movie,
                      const QString& what, jobs::EarlierFiles* taken = nullptr, Earlier earlier = Earlier::ReplacedOrRemoved);

// Makes the staging folder of a split beside its parts, in `folder`; on failure says why and gives
// null.
jobs::StagingPtr stagingIn(const QString& folder);

} // namespace split
