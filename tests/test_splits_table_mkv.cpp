// The table of movies (tests/splits_table.h) split by sMKV.
#include "splits_table.h"

TEST_P(SplitsTable, EveryPictureAndEverySampleOnceInThePartsOfEachSplit) { splitRow(SMkv); }
INSTANTIATE_TEST_SUITE_P(Rows, SplitsTable, ::testing::ValuesIn(rowsFor(SMkv)), rowName);
