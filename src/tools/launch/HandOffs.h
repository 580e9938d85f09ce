#pragma once
// The Tools page of the movie-list panel: the selected-movie check, the extension test of each
// button and the hand-off of an accepted movie to its tool.
#include <QString>
#include <QStringList>

namespace tools {

// The selected movie as the panel lists it.
struct Movie {
    int row = -1;
    QString path;          // absolute path of the movie file (Listbox1X cell 2); the file exists
    QStringList cells;     // Listbox1 cells 1..7: format, duration, dimensions, aspect, frame rate, bit rate, size
    QString sizeBytes;     // Listbox1X cell 21 (dMore2): the file's size in bytes as text
};

// ToolButtonN_Action: check, extension test, hand-off (number 1..12).
void toolButtonAction(int number);

// What each button's extension test says of an extension: true = go on. Nothing is shown.
bool extensionAccepted(int number, const QString& extension);

// The hand-offs, one per button, called only after the check and the extension test passed.
void handOff1(const Movie& m);    // xShots1  -> Window4b
void handOff2(const Movie& m);    // xShots2  -> Window4c
void handOff3(const Movie& m);    // xAudio   -> Window4d
void handOff4(const Movie& m);    // xQTime   (export on the spot)
void handOff5(const Movie& m);    // xAVI     -> Window4e
void handOff6(const Movie& m);    // xFLV     -> Window4f
void handOff7(const Movie& m);    // xMPEGa   -> Window4g
void handOff8(const Movie& m);    // xWMV     -> Window4h
void handOff9(const Movie& m);    // xXvid    -> Window4i
void handOff10(const Movie& m);   // sQTime   -> Window4k
void handOff11(const Movie& m);   // sMKV     -> Window4j
void handOff12(const Movie& m);   // sAVI     -> Window4l

} // namespace tools
