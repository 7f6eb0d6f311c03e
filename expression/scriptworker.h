#pragma once

#include <QByteArray>
#include <QChar>
#include <QEventLoop>
#include <QProcess>
#include <QString>

#include <memory>

namespace expression {

// Evaluates statements in a separate process (tessarin-script) that holds the script
// engine, kept running between evaluations. An evaluation that outlasts its time limit,
// inside a built-in or while its result is turned into text, is ended by killing the
// process; one that runs out of memory says so and ends. A fresh one takes their place.
class ScriptWorker {
public:
    explicit ScriptWorker(QString program = defaultProgram());
    ~ScriptWorker();
    ScriptWorker(const ScriptWorker &) = delete;
    ScriptWorker &operator=(const ScriptWorker &) = delete;

    static QString defaultProgram();
    // The grace past the engine's own limit before the process is killed.
    static constexpr int kKillGraceMs = 300;

    // Starts the process now, so that the first evaluation does not wait for it.
    void warmUp();

    // Runs `statement`, then gives the value of the global `name` as text (see
    // EvaluateScript). Empty on any failure or past the time limit, with the reason in
    // `why`. While it waits, events go on, user input included, so the caller's own
    // handlers may run inside; one evaluation at a time: a call made inside another
    // fails at once.
    QString evaluate(const QString &statement, const QString &name, QChar separator,
                     int timeLimitMs = 2000, QString *why = nullptr);

    // Ends the evaluation that is waiting, at once: its process is killed and it gives
    // the empty text. Does nothing when none waits.
    void cancel();

    // For tests: how many processes were started (a killed one is replaced) and how
    // many evaluations were asked for.
    int starts() const { return starts_; }
    int evaluations() const { return evaluations_; }

private:
    struct Outcome {
        bool answered = false;
        bool tooLong = false;
        bool cancelled = false;
        qint64 bytesHeard = 0;
        QString value, reason;
    };
    Outcome ask(const QString &statement, const QString &name, QChar separator, int timeLimitMs);
    bool ensureRunning();
    void stop();
    void makeProcess();
    void retire();

    QString program_;
    std::unique_ptr<QProcess> process_;
    QByteArray received_;
    int starts_ = 0;
    int evaluations_ = 0;
    QEventLoop *waiting_ = nullptr; // the loop of the evaluation under way
    bool cancelled_ = false;
};

} // namespace expression
