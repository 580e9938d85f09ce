/*
 * Small string helpers: a Val-style number reader, trimming, file extensions, digit and
 * path-component checks, and filling a line field.
 */
#include "platform/Text.h"

#include <QLineEdit>

namespace text {

double Val(const QString& s)
{
    // Like the classic Val: leading blanks skipped, optional sign, digits, one decimal point, exponent.
    int i = 0;
    const int n = int(s.size());
    while (i < n && (s.at(i) == QLatin1Char(' ') || s.at(i) == QLatin1Char('\t'))) ++i;
    int start = i;
    if (i < n && (s.at(i) == QLatin1Char('-') || s.at(i) == QLatin1Char('+'))) ++i;
    int digits = 0;
    // ASCII only: isDigit alone would accept other scripts' digits.
    while (i < n && s.at(i).isDigit() && s.at(i).unicode() < 128) { ++i; ++digits; }
    if (i < n && s.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < n && s.at(i).isDigit() && s.at(i).unicode() < 128) { ++i; ++digits; }
    }
    // A text of just "-" or "." has no digits and gives 0.
    if (digits == 0) return 0;
    int end = i;
    if (i < n && (s.at(i) == QLatin1Char('e') || s.at(i) == QLatin1Char('E'))) {
        int j = i + 1;
        if (j < n && (s.at(j) == QLatin1Char('-') || s.at(j) == QLatin1Char('+'))) ++j;
        int ed = 0;
        while (j < n && s.at(j).isDigit() && s.at(j).unicode() < 128) { ++j; ++ed; }
        // An exponent counts only with digits: "2e" gives 2, "1.5e3x" gives 1500.
        if (ed > 0) end = j;
    }
    bool ok = false;
    double v = s.mid(start, end - start).toDouble(&ok);
    return ok ? v : 0;
}

QString trim(const QString& s)
{
    int b = 0, e = int(s.size());
    auto ws = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
    while (b < e && ws(s.at(b))) ++b;
    while (e > b && ws(s.at(e - 1))) --e;
    return s.mid(b, e - b);
}

QString GetExtension(const QString& name)
{
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    // "a.tar.gz" gives "gz", ".bashrc" gives "bashrc", "a." gives "".
    return dot < 0 ? QString() : name.mid(dot + 1);
}

bool isDigits(const QString& s)
{
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

void showFromStart(QLineEdit* field, const QString& value)
{
    field->setText(value);
    field->setCursorPosition(0);
}

} // namespace text
