#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>

#include <optional>

namespace banner {

// What the banner's process and the calculator's window say to each other over the
// helper's stdout and stdin: a four-letter kind, the payload's length (4 bytes, little
// endian), the payload.
//   helper -> window:  frame (the view's picture), loaded (a load finished), open (the user
//                      clicked a link to open in the browser: its address)
//   window -> helper:  press, release, move (a mouse button and position), wheel, leave
struct Message {
    QByteArray kind;
    QByteArray payload;
};

QByteArray encode(const char kind[4], const QByteArray &payload = {});

// Takes the bytes as they come and gives back whole messages.
class WireReader {
  public:
    // Messages longer than this are refused: the stream is then broken for good.
    static constexpr int kMaxPayload = 4 << 20;
    void feed(const QByteArray &bytes) { buffer_ += bytes; }
    std::optional<Message> next();
    bool broken() const { return broken_; }

  private:
    QByteArray buffer_;
    bool broken_ = false;
};

QByteArray framePayload(const QImage &image);
QImage frameFrom(const QByteArray &payload); // null when malformed

// A mouse event: position, the button (Qt::MouseButton) and, for a wheel, its angle.
struct Pointer {
    QPoint position;
    int button = 0;
    int angle = 0;
};
QByteArray pointerPayload(const Pointer &pointer);
std::optional<Pointer> pointerFrom(const QByteArray &payload);

} // namespace banner
