#pragma once
// A destination the user typed, taken exactly as typed: no quote, blank, "~" or "$" means anything
// but itself. An absolute path stands for itself; anything else is a name (or a path) inside a
// given folder. What cannot be used is refused with a sentence that says why.
#include <QString>

namespace typedpath {

struct Outcome {
    enum Kind { File, Folder, Refused };
    Kind kind = Refused;
    QString path;   // File: the file's absolute path; Folder: the folder's
    QString why;    // Refused: the sentence for the user
};

// `typed` as a file to write: File (the folder holding it exists; the file may or may not),
// Folder (it names an existing folder, or ends in "/"), or Refused. A relative name is taken
// inside `folder`. The name itself comes back untouched; only the folder part is written in its
// plain form ("//" and "." dropped; a ".." resolved by the system, as opening the path would).
Outcome resolve(const QString& typed, const QString& folder);

} // namespace typedpath
