// The table of movies (tests/splits_table.h) split by sAVI.
#include "splits_table.h"

TEST_P(SplitsTable, EveryPictureAndEverySampleOnceInThePartsOfEachSplit) { splitRow(SAvi); }
INSTANTIATE_TEST_SUITE_P(Rows, SplitsTable, ::testing::ValuesIn(rowsFor(SAvi)), rowName);
