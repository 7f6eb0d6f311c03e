#pragma once

#include <QChar>
#include <QString>

namespace engine {

// 80-bit x87 extended precision is what the arithmetic is specified in.
static_assert(sizeof(long double) >= 10 && __LDBL_MANT_DIG__ == 64,
              "long double must be x87 extended precision (64-bit mantissa)");

// Reads blanks, sign, digits with at most one separator, optional exponent, blanks.
// Throws ConversionError for anything else or a value beyond the extended range.
long double TextToNumber(const QString &text, QChar separator);

// Rounds the extended value to double; beyond the double range is an ArithmeticError.
double ToDouble(long double value);

// The decimal separator of the user's locale.
QChar SystemDecimalSeparator();

// General format, 15 significant digits, halves away from zero.
QString NumberToText(double value, QChar separator);

} // namespace engine
