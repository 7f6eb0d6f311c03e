#pragma once

#include "bannerwire.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QUrl>
#include <QWidget>

namespace shell {

// Why the web engine may not start here, or empty: as root, Chromium aborts unless its
// sandbox is switched off, which only the user may do.
QString bannerBlockedReason();

// The banner as the calculator's window shows it: the pictures that tessarin-banner, a
// process of its own, renders of the page, and the user's mouse handed back to it. Nothing
// of the web engine runs in this process, so its start never holds the window. The widget
// stays hidden (the plain panel shows) until the first picture, and deletes itself when
// the banner's process ends: its page crashed or was stopped, and the plain panel stays.
class RemoteBanner : public QWidget {
    Q_OBJECT
  public:
    RemoteBanner(QWidget *area, const QString &program, const QUrl &address);
    ~RemoteBanner() override;

    QImage frame() const { return frame_; }
    qint64 processId() const { return process_->processId(); }

  signals:
    void loadFinished(bool ok);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

  private:
    void readMessages();
    void act(const banner::Message &message);
    void sendPointer(const char kind[4], QMouseEvent *event);
    void openInBrowser(const QUrl &url);

    QProcess *process_; // outlives the widget until it has ended: see the destructor
    banner::WireReader reader_;
    QImage frame_;
    QElapsedTimer sinceLastOpen_;
};

} // namespace shell
