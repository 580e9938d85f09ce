#pragma once
// Small text helpers shared by every window.
#include <QString>

class QLineEdit;

namespace text {
// The numeric value of the number a text begins with; 0 when it begins with none.
double Val(const QString& s);
// Leading and trailing blanks, tabs and line ends removed.
QString trim(const QString& s);
// The part of a file name after its last "." ("" when there is none).
QString GetExtension(const QString& name);
// True when the text is one or more decimal digits and nothing else.
bool isDigits(const QString& s);
// A single path component safe to join under a folder: not empty, no "/", not "." or "..", no NUL.
bool isPlainName(const QString& name);
// Puts a value into a one-line field so that it shows from its beginning (setText leaves the cursor,
// and so the view, at the end of a long value).
void showFromStart(QLineEdit* field, const QString& value);
} // namespace text
