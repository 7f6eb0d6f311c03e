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
                       int timeLimitMs) {
    QJSEngine engine; // fresh each time, and without extensions: no console, no imports
    QJSValue value;
    {
        Watchdog watchdog(engine, timeLimitMs);
        if (engine.evaluate(statement).isError() || engine.hasError())
            return QString();
        value = engine.evaluate(name);
        if (value.isError() || engine.hasError())
            return QString();
    }
    return valueText(value, separator);
}

} // namespace expression
