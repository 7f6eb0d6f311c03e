#include "scriptevaluator.h"

#include "numbertext.h"

#include <QJSEngine>
#include <QJSValue>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace expression {
namespace {

// Interrupts the engine from a thread of its own once the time limit has passed.
class Watchdog {
public:
    Watchdog(QJSEngine &engine, int limitMs)
        : thread_([this, &engine, limitMs] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return finished_; }))
                  engine.setInterrupted(true);
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

QString valueText(const QJSValue &value, QChar separator) {
    if (value.isUndefined() || value.isNull() || value.isError())
        return QString();
    if (value.isNumber())
        return engine::NumberToText(value.toNumber(), separator);
    return value.toString();
}

} // namespace

QString EvaluateScript(const QString &statement, const QString &name, QChar separator,
                       int timeLimitMs, QString *why) {
    QJSEngine engine; // fresh each time, and without extensions: no console, no imports
    // The limit covers the result's conversion too: toString and valueOf may be script.
    Watchdog watchdog(engine, timeLimitMs);
    auto failed = [&](const QJSValue &result) {
        if (!result.isError() && !engine.hasError() && !engine.isInterrupted())
            return false;
        if (why)
            *why = engine.isInterrupted() ? QStringLiteral("time limit reached")
                   : engine.hasError()    ? engine.catchError().toString()
                                          : result.toString();
        return true;
    };
    if (failed(engine.evaluate(statement)))
        return QString();
    const QJSValue value = engine.evaluate(name);
    if (failed(value))
        return QString();
    const QString text = valueText(value, separator);
    return failed(QJSValue()) ? QString() : text;
}

} // namespace expression
