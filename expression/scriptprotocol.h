#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <optional>

// Messages between the expression window and its script worker process: each field is
// a 32-bit big-endian length and that many bytes of UTF-8.
//   request: statement, variable name, decimal separator, time limit in milliseconds;
//   reply: the value as text, and why it is empty when evaluation failed.
namespace expression::protocol {

// A longer result is not sent: it would cost the program memory and the window time, and
// no arithmetic gives one.
constexpr int kMaxResultChars = 65536;
// What the program reads at most for one reply (UTF-8 of the longest result, the reason).
constexpr qsizetype kMaxReplyBytes = 4 * kMaxResultChars + 64 * 1024;

inline void appendField(QByteArray &message, const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    const quint32 length = qToBigEndian(quint32(utf8.size()));
    message.append(reinterpret_cast<const char *>(&length), sizeof length);
    message.append(utf8);
}

// Takes one whole field off the front of `buffer`; nothing while it is incomplete.
inline std::optional<QString> takeField(QByteArray &buffer) {
    if (buffer.size() < 4)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (quint64(buffer.size()) < 4 + quint64(length))
        return std::nullopt;
    QString text = QString::fromUtf8(buffer.constData() + 4, qsizetype(length));
    buffer.remove(0, qsizetype(4 + length));
    return text;
}

inline QByteArray request(const QString &statement, const QString &name, QChar separator, int timeLimitMs) {
    QByteArray message;
    appendField(message, statement);
    appendField(message, name);
    appendField(message, QString(separator));
    appendField(message, QString::number(timeLimitMs));
    return message;
}

} // namespace expression::protocol
