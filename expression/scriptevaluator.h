#pragma once

#include <QChar>
#include <QString>

namespace expression {

// Runs `statement` in a fresh script engine and returns the value of the global `name` as
// text: a number through NumberToText, a text as it is, undefined or null as the empty
// text. Any failure, and a run longer than `timeLimitMs`, gives the empty text.
QString EvaluateScript(const QString &statement, const QString &name, QChar separator,
                       int timeLimitMs = 2000);

} // namespace expression
