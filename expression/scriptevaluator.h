#pragma once

#include <QChar>
#include <QString>

namespace expression {

// Runs `statement` in a fresh script engine and returns the value of the global `name` as
// text: a number through NumberToText, a text as it is, undefined or null as the empty
// text. Any failure, and a run longer than `timeLimitMs`, gives the empty text. Script
// is interrupted at the limit; a built-in that runs on is not (the worker process that
// calls this is killed then: ScriptWorker).
// A failure's reason goes to `why` (the engine's own message, or "time limit reached").
QString EvaluateScript(const QString &statement, const QString &name, QChar separator,
                       int timeLimitMs = 2000, QString *why = nullptr);

} // namespace expression
