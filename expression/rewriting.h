#pragma once

#include <QString>
#include <array>

namespace expression {

// A function name the user may type, the script engine's name for it, and whether its
// argument is an angle in degrees (the inverse functions and "sqr" take plain numbers).
struct ScriptFunction {
    const char *name;
    const char *partner;
    bool takesDegrees;
};

// In the order both rewriting passes run.
inline constexpr std::array<ScriptFunction, 7> kFunctions = {{
    {"cos", "Math.cos", true},
    {"sin", "Math.sin", true},
    {"tan", "Math.tan", true},
    {"acos", "Math.acos", false},
    {"asin", "Math.asin", false},
    {"atan", "Math.atan", false},
    {"sqr", "Math.sqrt", false},
}};

// Whether the occurrence of `name` at `position` is that name and not the tail of a
// longer one ("cos" in "acos").
bool OccurrenceCounts(const QString &text, int position, const QString &name);

// Lowers ASCII capitals, then rewrites a plain-number argument of each counting
// "name(" from degrees to radians, for the functions that take degrees.
void ConvertDegrees(QString &expression, const ScriptFunction &function);

// Replaces each counting occurrence of the name by its partner, left to right, never
// rescanning an inserted partner.
void ReplaceName(QString &expression, const ScriptFunction &function);

// Where the locale writes decimals with a comma, a comma between two digits is that
// separator: it becomes the script engine's point.
void ReadLocaleCommas(QString &expression, QChar separator);

// The whole rewriting: the statement handed to the script engine.
QString BuildStatement(const QString &typed, QChar separator = QLatin1Char('.'));

// The shortest text that reads back as the same double, in JavaScript's number syntax.
QString JavaScriptNumber(double value);

} // namespace expression
