#pragma once
// The reading of the movie and the writing of its parts: key-frame intervals gathered as the
// movie is read, the other streams' packets put where their times fall, and the intervals laid
// into parts of at most the size asked.
#include "Basics.h"

#include <cstdint>
#include <string>

namespace avisplit {

// Splits the opened movie `in` into parts BASE-001.avi, ... of at most `limit` bytes, `layout`
// telling where its movie data lies. 0 once every part is written and named on standard output;
// else the exit code, avisplit's line said, and every part it wrote removed.
int split(AVFormatContext* in, const std::string& base, int64_t limit, const MovieLayout& layout);

} // namespace avisplit
