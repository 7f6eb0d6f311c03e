#include "numbertext.h"

#include "errors.h"

#include <QLocale>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace engine {
namespace {

// QChar::isDigit would also accept digits of other scripts, which the casts to char in normalise
// would mangle.
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The process locale may use "," (Qt sets it from the environment); parse in "C".
locale_t cLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Builds an ASCII number text for strtold from a validated input, or returns false.
bool normalise(const QString &text, QChar separator, std::string &out, bool &anyDigit) {
    int i = 0;
    const int n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        out += char(text[i++].unicode());
    bool seenSeparator = false;
    int mantissaChars = 0;
    // Counts the separator as well as the digits, so a lone "." passes with anyDigit still false.
    for (; i < n; ++i, ++mantissaChars) {
        if (isAsciiDigit(text[i])) {
            out += char(text[i].unicode());
            anyDigit = true;
        } else if (text[i] == separator && !seenSeparator) {
            out += '.';
            seenSeparator = true;
        } else {
            break;
        }
    }
    if (mantissaChars == 0)
        return false;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        std::string exponent = "e";
        ++i;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
            exponent += char(text[i++].unicode());
        const int firstDigit = i;
        while (i < n && isAsciiDigit(text[i]))
            exponent += char(text[i++].unicode());
        // An exponent mark needs a digit after it: 1E5 and 1E+5 pass, 1E does not.
        if (i == firstDigit)
            return false;
        out += exponent;
    }
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    // Whatever stopped the loops, such as a letter or a second separator, is still unread here and
    // fails the text.
    return i == n;
}

} // namespace

long double TextToNumber(const QString &text, QChar separator) {
    std::string ascii;
    bool anyDigit = false;
    if (!normalise(text, separator, ascii, anyDigit))
        throw ConversionError(text.toStdString());
    if (!anyDigit) // a lone separator, possibly signed, reads as zero
        return ascii[0] == '-' ? -0.0L : 0.0L;
    errno = 0;
    const long double value = strtold_l(ascii.c_str(), nullptr, cLocale());
    // normalise lets no spelled-out infinity through, so an infinite value can only mean overflow.
    if (std::isinf(value))
        throw ConversionError(text.toStdString());
    return value;
}

QChar SystemDecimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? QLatin1Char('.') : point.front();
}

double ToDouble(long double value) {
    // Narrowed before the tests, since a long double can be finite and still too large for a
    // double.
    const double rounded = static_cast<double>(value);
    if (std::isnan(rounded))
        throw ArithmeticError("Invalid floating point operation");
    if (std::isinf(rounded))
        throw ArithmeticError("Floating point overflow");
    return rounded;
}

namespace {

// For 12.5 the digits are 125 and the exponent is 2.
struct Digits {
    std::string digits; // d1..dm, no trailing zeros, m <= 15
    int exponent = 0;   // magnitude = 0.d1..dm * 10^exponent
};

// Rounds the exact decimal expansion of |value| to 15 digits, halves away from zero.
Digits roundTo15(double magnitude) {
    // glibc prints the exact binary value; 767 digits cover every double.
    char buffer[1100];
    std::snprintf(buffer, sizeof buffer, "%.780e", magnitude);
    std::string all;
    all += buffer[0];
    const char *p = buffer + 2;
    while (*p != 'e')
        all += *p++;
    int exponent10 = std::atoi(p + 1); // of d1.d2... form
    std::string kept = all.substr(0, 15);
    // The digits are exact, so the sixteenth alone decides the rounding.
    if (all[15] >= '5') {
        int k = 14;
        while (k >= 0 && kept[k] == '9')
            kept[k--] = '0';
        // Every kept digit was 9: 9.999999999999999, sixteen nines, becomes 1 followed by zeros,
        // one power of ten up.
        if (k < 0) {
            kept.insert(kept.begin(), '1');
            kept.pop_back();
            ++exponent10;
        } else {
            ++kept[k];
        }
    }
    while (kept.size() > 1 && kept.back() == '0')
        kept.pop_back();
    return {kept, exponent10 + 1};
}

// For example, 5 with exponent -1 gives 0.05, 12 with 4 gives 1200, and 125 with 2 gives 12.5.
QString fixedForm(const Digits &d, QChar separator) {
    const int m = int(d.digits.size());
    const int e = d.exponent;
    std::string s;
    if (e <= 0) {
        s = "0" + std::string(1, '.') + std::string(-e, '0') + d.digits;
    } else if (m <= e) {
        s = d.digits + std::string(e - m, '0');
    } else {
        s = d.digits.substr(0, e) + "." + d.digits.substr(e);
    }
    QString text = QString::fromLatin1(s.c_str());
    text.replace(QLatin1Char('.'), separator);
    return text;
}

QString scientificForm(const Digits &d, QChar separator) {
    QString text(QLatin1Char(d.digits[0]));
    if (d.digits.size() > 1)
        text += separator + QString::fromLatin1(d.digits.c_str() + 1);
    // The stored exponent belongs to the form 0.d1, so one is taken off: 15 with exponent 21 gives
    // 1.5E20.
    return text + QLatin1Char('E') + QString::number(d.exponent - 1);
}

} // namespace

QString NumberToText(double value, QChar separator) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Negative zero also equals 0, so it prints without a sign.
    if (value == 0)
        return QStringLiteral("0");
    const Digits d = roundTo15(std::fabs(value));
    // 0.000123 has exponent -3 and stays fixed, while 0.0000123 has -4 and becomes 1.23E-5. At the
    // upper end 123456789012345 has 15 and stays fixed, while 1E15 has 16.
    const QString body = (d.exponent >= -3 && d.exponent <= 15) ? fixedForm(d, separator)
                                                                 : scientificForm(d, separator);
    return value < 0 ? QLatin1Char('-') + body : body;
}

} // namespace engine
