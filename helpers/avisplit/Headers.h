#pragma once
// Headers whose sizes lie so that FFmpeg's AVI reader cannot read the movie as it is, and the words
// that say why. The walk of the headers (media::avi::layout) follows them as FFmpeg does; where the
// reader then refuses the movie (a header shorter than the fields it reads), or finds streams that do
// not fit the movie data (a size that runs over the stream lists after it, so that the pictures'
// chunks go to a sound stream, or a stream's chunks to none), or a stream of sound or pictures
// without a format, no part of that reading is the movie: avisplit refuses it and names the header
// that lies, rather than a fault the misreading brings later (a wrong clock, an index that names
// chunks of no stream, a writer that refuses a stream without a codec).
#include "Basics.h"

#include <string>

namespace avisplit {

// Why FFmpeg's AVI reader cannot read the AVI `f` (whose walk is `layout`) as it is, or "" when it can.
std::string headerFault(FILE* f, const MovieLayout& layout);

} // namespace avisplit
