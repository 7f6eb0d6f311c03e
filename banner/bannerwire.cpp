/*
 * Turns messages into bytes for the stream between the two processes and parses them back. encode
 * puts the kind and a length before the payload, and WireReader::next cuts the fed bytes at those
 * lengths. Payload writers and readers come in pairs that must agree on field offsets.
 */
#include "bannerwire.h"

#include <QtEndian>

namespace banner {
namespace {

void appendInt(QByteArray &out, qint32 value) {
    const qint32 little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&little), 4);
}

// Does no bounds check: callers first make sure that offset + 4 bytes are there.
qint32 intAt(const QByteArray &bytes, int offset) {
    return qFromLittleEndian<qint32>(bytes.constData() + offset);
}

} // namespace

QByteArray encode(const char kind[4], const QByteArray &payload) {
    QByteArray out(kind, 4);
    appendInt(out, qint32(payload.size()));
    return out + payload;
}

std::optional<Message> WireReader::next() {
    if (broken_ || buffer_.size() < 8)
        return std::nullopt;
    const qint32 length = intAt(buffer_, 4);
    // broken_ is never cleared, since after a bad length nothing tells where the next message
    // starts.
    if (length < 0 || length > kMaxPayload) {
        broken_ = true;
        buffer_.clear();
        return std::nullopt;
    }
    // An incomplete message stays buffered for a later call: with a 16-byte payload, nothing comes
    // out before 24 bytes are in.
    if (buffer_.size() < 8 + length)
        return std::nullopt;
    Message message{buffer_.left(4), buffer_.mid(8, length)};
    buffer_.remove(0, 8 + length);
    return message;
}

QByteArray framePayload(const QImage &image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QByteArray out;
    appendInt(out, rgb.width());
    appendInt(out, rgb.height());
    for (int y = 0; y < rgb.height(); ++y)
        out.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), rgb.width() * 4);
    return out;
}

QImage frameFrom(const QByteArray &payload) {
    if (payload.size() < 8)
        return {};
    const qint32 width = intAt(payload, 0), height = intAt(payload, 4);
    // The size must match exactly, so that the row copies stay inside the payload: 250 by 60 needs
    // 8 + 250 * 60 * 4 = 60008 bytes.
    if (width <= 0 || height <= 0 || width > 1024 || height > 1024 ||
        payload.size() != 8 + qint64(width) * height * 4)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        memcpy(image.scanLine(y), payload.constData() + 8 + qint64(y) * width * 4,
               size_t(width) * 4);
    return image;
}

QByteArray pointerPayload(const Pointer &pointer) {
    QByteArray out;
    appendInt(out, pointer.position.x());
    appendInt(out, pointer.position.y());
    appendInt(out, pointer.button);
    appendInt(out, pointer.angle);
    return out;
}

std::optional<Pointer> pointerFrom(const QByteArray &payload) {
    if (payload.size() != 16)
        return std::nullopt;
    return Pointer{{intAt(payload, 0), intAt(payload, 4)}, intAt(payload, 8), intAt(payload, 12)};
}

} // namespace banner
