// The table of movies (tests/splits_table.h) split by sQTime.
#include "splits_table.h"

TEST_P(SplitsTable, EveryPictureAndEverySampleOnceInThePartsOfEachSplit) { splitRow(SQTime); }
INSTANTIATE_TEST_SUITE_P(Rows, SplitsTable, ::testing::ValuesIn(rowsFor(SQTime)), rowName);
