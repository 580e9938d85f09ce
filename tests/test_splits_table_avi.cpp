// The table of movies (tests/splits_table.h) split by sAVI.
#include "splits_table.h"

TEST_F(SplitsTable, EveryPictureAndEverySampleOnceInThePartsOfEachSplit) { everyRow(SAvi); }
