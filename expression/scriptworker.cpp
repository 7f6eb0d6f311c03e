#include "scriptworker.h"

#include "scriptprotocol.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace expression {

ScriptWorker::ScriptWorker(QString program) : program_(std::move(program)) { makeProcess(); }

void ScriptWorker::makeProcess() {
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

// Kills the process without waiting for it to go (a large one takes a while to be
// reaped); it deletes itself once it has, and a new one takes its place.
void ScriptWorker::retire() {
    QProcess *old = process_.release();
    QObject::connect(old, &QProcess::finished, old, &QObject::deleteLater);
    old->kill();
    makeProcess();
}

ScriptWorker::~ScriptWorker() { stop(); }

QString ScriptWorker::defaultProgram() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/tessarin-script");
}

void ScriptWorker::warmUp() {
    if (process_->state() != QProcess::NotRunning)
        return;
    received_.clear();
    process_->start(program_, {});
    ++starts_;
}

bool ScriptWorker::ensureRunning() {
    warmUp();
    return process_->state() == QProcess::Running || process_->waitForStarted(5000);
}

void ScriptWorker::stop() {
    if (process_->state() == QProcess::NotRunning)
        return;
    process_->kill();
    process_->waitForFinished(2000);
}

QString ScriptWorker::evaluate(const QString &statement, const QString &name, QChar separator,
                               int timeLimitMs, QString *why) {
    QString ignored;
    if (!why)
        why = &ignored;
    why->clear();
    if (waiting_) {
        *why = QStringLiteral("another evaluation is under way");
        return QString();
    }
    ++evaluations_;
    cancelled_ = false;
    // A process may have ended after its last answer (it does when memory ran out); one
    // that ends without a word before this request has been read is replaced once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!ensureRunning()) {
            *why = QStringLiteral("script engine unavailable: ") + process_->errorString();
            return QString();
        }
        const Outcome outcome = ask(statement, name, separator, timeLimitMs);
        if (outcome.cancelled) {
            *why = QStringLiteral("evaluation cancelled");
            retire();
            return QString();
        }
        if (outcome.answered) {
            *why = outcome.reason;
            return outcome.value;
        }
        const bool endedSilently = process_->state() == QProcess::NotRunning && !outcome.tooLong &&
                                   process_->exitStatus() == QProcess::NormalExit && outcome.bytesHeard == 0;
        *why = outcome.tooLong                                      ? QStringLiteral("result too long")
               : process_->state() == QProcess::Running             ? QStringLiteral("time limit reached")
               : process_->exitStatus() == QProcess::CrashExit      ? QStringLiteral("the script engine crashed")
                                                                    : QStringLiteral("the script engine ended");
        // Overran, died or said too much: a fresh process for the next evaluation.
        if (process_->state() == QProcess::NotRunning)
            stop();
        else
            retire();
        warmUp();
        if (!endedSilently)
            break;
    }
    return QString();
}

void ScriptWorker::cancel() {
    if (!waiting_)
        return;
    cancelled_ = true;
    waiting_->quit();
}

ScriptWorker::Outcome ScriptWorker::ask(const QString &statement, const QString &name, QChar separator,
                                        int timeLimitMs) {
    received_.clear();
    process_->write(protocol::request(statement, name, separator, timeLimitMs));

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    std::optional<QString> reply, reason;
    Outcome outcome;
    auto take = [&] {
        const QByteArray bytes = process_->readAllStandardOutput();
        outcome.bytesHeard += bytes.size();
        received_ += bytes;
        if (received_.size() > protocol::kMaxReplyBytes) { // not our worker's doing: drop it
            outcome.tooLong = true;
            loop.quit();
            return;
        }
        if (!reply)
            reply = protocol::takeField(received_);
        if (reply && !reason)
            reason = protocol::takeField(received_);
        if (reason)
            loop.quit();
    };
    const auto readConnection = QObject::connect(process_.get(), &QProcess::readyReadStandardOutput, &loop, take);
    QObject::connect(process_.get(), &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeLimitMs + kKillGraceMs);
    take(); // the reply may be there already
    if (!reason && !outcome.tooLong && process_->state() == QProcess::Running) {
        // User input too: a close or a click must not wait behind the evaluation.
        waiting_ = &loop;
        loop.exec();
        waiting_ = nullptr;
    }
    QObject::disconnect(readConnection);
    if (cancelled_) {
        outcome.cancelled = true;
        return outcome;
    }
    if (reason && !outcome.tooLong) {
        outcome.answered = true;
        outcome.value = *reply;
        outcome.reason = *reason;
    }
    return outcome;
}

} // namespace expression
