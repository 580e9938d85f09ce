// The table of movies (tests/splits_table.h) split by sQTime.
#include "splits_table.h"

TEST_F(SplitsTable, EveryPictureAndEverySampleOnceInThePartsOfEachSplit) { everyRow(SQTime); }
