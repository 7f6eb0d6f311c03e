/*
 * Turns the text a user typed into the statement the script engine runs. Angles typed in degrees
 * become radians first, and only then are the typed names exchanged for the engine's own. Both
 * steps edit the expression in place, take their functions from kFunctions and share
 * OccurrenceCounts, so they agree on which occurrences belong to a name. Numbers written back into
 * the expression go through JavaScriptNumber, whose digits read back as the same double.
 */
#include "rewriting.h"

#include "errors.h"
#include "numbertext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace expression {
namespace {

// Pi as the nearest 80-bit extended value.
constexpr long double kPi = 3.14159265358979323846264338327950288L;

void lowerAscii(QString &text) {
    for (QChar &c : text)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
}

// The argument in radians, or false when it is no plain number within the double range.
bool degreesToRadians(const QString &argument, double &radians) {
    long double degrees = 0;
    try {
        degrees = engine::TextToNumber(argument, QLatin1Char('.'));
    } catch (const engine::ConversionError &) {
        // An argument such as "2*15" is an ordinary case here, not a failure: the caller leaves it
        // as typed.
        return false;
    }
    // Checked before the narrowing below, since the extended type holds values that no finite
    // double can.
    if (std::fabs(degrees) > std::numeric_limits<double>::max())
        return false;
    // The degrees are rounded to double first; the product and quotient then run in extended
    // precision and are rounded once more at the end.
    const long double x = double(degrees);
    radians = double(x * kPi / 180);
    return true;
}

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// For each position, where the run of characters that may make up a number text (digits,
// point, exponent, signs, blanks) starting there ends.
std::vector<int> numberCharacterEnds(const QString &text) {
    // One entry more than there are characters, so the backward fill can read the entry after the
    // last one. For "3.5)" the entries are 3, 3, 3, 3, 4.
    std::vector<int> ends(std::size_t(text.size()) + 1);
    ends[std::size_t(text.size())] = int(text.size());
    for (int i = int(text.size()) - 1; i >= 0; --i) {
        const QChar c = text[i];
        const bool numberCharacter = isAsciiDigit(c) || c == QLatin1Char('.') || c == QLatin1Char('e') ||
                                     c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char(' ');
        ends[std::size_t(i)] = numberCharacter ? ends[std::size_t(i) + 1] : i;
    }
    return ends;
}

} // namespace

bool OccurrenceCounts(const QString &text, int position, const QString &name) {
    static const QString shortNames[] = {QStringLiteral("cos"), QStringLiteral("sin"),
                                         QStringLiteral("tan")};
    // The three short names are the tails of "acos", "asin" and "atan", so a preceding 'a' rules
    // them out. Position 0 has no preceding character and counts.
    for (const QString &shortName : shortNames)
        if (name == shortName)
            return position == 0 || text[position - 1] != QLatin1Char('a');
    return true;
}

// Each pass copies the text once, front to back, and looks at each character a bounded
// number of times: pasted text of a megabyte is rewritten in milliseconds, however many
// names or parentheses it holds.
void ConvertDegrees(QString &expression, const ScriptFunction &function) {
    // Comes before the takesDegrees test, so capitals are lowered whichever function is passed.
    lowerAscii(expression);
    if (!function.takesDegrees)
        return;
    const QString name = QString::fromLatin1(function.name);
    const QString call = name + QLatin1Char('(');
    int hit = expression.indexOf(call);
    if (hit < 0)
        return;
    const std::vector<int> numberEnds = numberCharacterEnds(expression);
    QString out;
    out.reserve(expression.size());
    int copied = 0;
    int close = -2; // the first ')' at or after the last place looked from; -1: none
    for (; hit >= 0; hit = expression.indexOf(call, hit + name.size())) {
        if (!OccurrenceCounts(expression, hit, name))
            continue;
        const int open = hit + name.size();
        // Hits only move forward, so a parenthesis found earlier serves until a hit passes it. In
        // "cos(cos(30))" both hits share the one at 10: the outer argument holds letters and is
        // skipped, the inner one is converted.
        if (close == -2 || (close >= 0 && close < open))
            close = expression.indexOf(QLatin1Char(')'), open);
        // With no ')' left here, no later hit can have one either.
        if (close < 0)
            break;
        // Only an argument made of number characters can be a plain number.
        if (numberEnds[std::size_t(open + 1)] < close)
            continue;
        double radians = 0;
        if (!degreesToRadians(expression.mid(open + 1, close - open - 1), radians))
            continue;
        out.append(QStringView(expression).mid(copied, open + 1 - copied));
        out.append(JavaScriptNumber(radians));
        // The ')' stays uncopied and goes out with the next piece, so "cos(180)" becomes
        // "cos(3.141592653589793)".
        copied = close;
    }
    out.append(QStringView(expression).mid(copied));
    expression = out;
}

void ReplaceName(QString &expression, const ScriptFunction &function) {
    const QString name = QString::fromLatin1(function.name);
    const QString partner = QString::fromLatin1(function.partner);
    int hit = expression.indexOf(name);
    if (hit < 0)
        return;
    QString out;
    out.reserve(expression.size());
    int copied = 0;
    // The search stays on the old text while the result grows in `out`. Replacing in place could
    // find "sqr" again inside "Math.sqrt".
    for (; hit >= 0; hit = expression.indexOf(name, hit + name.size())) {
        if (!OccurrenceCounts(expression, hit, name))
            continue;
        out.append(QStringView(expression).mid(copied, hit - copied));
        out.append(partner);
        copied = hit + name.size();
    }
    out.append(QStringView(expression).mid(copied));
    expression = out;
}

void ReadLocaleCommas(QString &expression, QChar separator) {
    if (separator != QLatin1Char(','))
        return;
    // The bounds guarantee a neighbour on both sides. "1,5" becomes "1.5", while "1, 5" keeps its
    // comma because a blank follows it.
    for (int i = 1; i + 1 < expression.size(); ++i)
        if (expression[i] == QLatin1Char(',') && isAsciiDigit(expression[i - 1]) && isAsciiDigit(expression[i + 1]))
            expression[i] = QLatin1Char('.');
}

QString BuildStatement(const QString &typed, QChar separator) {
    QString text = typed;
    // Must precede the conversion, which reads arguments with a point: "cos(1,5)" would otherwise
    // not pass as a plain number.
    ReadLocaleCommas(text, separator);
    for (const ScriptFunction &function : kFunctions)
        ConvertDegrees(text, function);
    // A separate loop, because ConvertDegrees lowers capitals on each call and would turn an
    // inserted "Math." into "math.".
    for (const ScriptFunction &function : kFunctions)
        ReplaceName(text, function);
    return QStringLiteral("str = ") + text;
}

// Number::toString of ECMAScript, from the shortest round-trip digits.
QString JavaScriptNumber(double value) {
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Negative zero compares equal too and loses its sign.
    if (value == 0)
        return QStringLiteral("0");
    // The shortest form needs at most 17 digits, a point and an exponent such as "e-308", so it
    // fits.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);
    const std::size_t e = scientific.find('e');
    std::string digits = scientific.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int k = int(digits.size());
    // For 1234.5 the text is "1.2345e+03": digits "12345", k = 5, n = 4, which gives "1234.5"
    // below.
    const int n = std::stoi(scientific.substr(e + 1)) + 1; // value = 0.digits * 10^n
    std::string out = value < 0 ? "-" : "";
    if (k <= n && n <= 21) {
        // 1200 has digits "12" and n = 4, so two zeros are appended.
        out += digits + std::string(std::size_t(n - k), '0');
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, std::size_t(n)) + "." + digits.substr(std::size_t(n));
    } else if (-6 < n && n <= 0) {
        // 0.05 has digits "5" and n = -1, so one zero follows the point.
        out += "0." + std::string(std::size_t(-n), '0') + digits;
    } else {
        // 1.5e-7 has n = -6 and lands here, as does 1e21 with n = 22, written "1e+21".
        out += digits.substr(0, 1);
        if (k > 1)
            out += "." + digits.substr(1);
        out += (n - 1 < 0 ? "e-" : "e+") + std::to_string(std::abs(n - 1));
    }
    return QString::fromLatin1(out.c_str());
}

} // namespace expression
