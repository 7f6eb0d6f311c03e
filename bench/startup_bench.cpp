// Time from exec to the first painted main window, for Tessarin's window or a bare Qt
// window of the same size. Usage: bench_startup tessarin|bare <exec time, steady ns>.
#include "application.h"
#include "promptplayer.h"
#include "tform1.h"

#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

class FirstPaint : public QObject {
public:
    explicit FirstPaint(long long execNs) : execNs_(execNs) {}
    // The time is taken as the paint event arrives, before the widget handles it; the base class
    // returns false, so painting goes on.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count();
            // Both times are steady-clock nanoseconds: a start at 1000000000 and a paint at
            // 1250000000 print 250.00.
            std::printf("%.2f\n", (now - execNs_) / 1e6);
            // Quitting waits for the event loop, so this paint finishes first; done_ keeps paints
            // until then from printing again.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    long long execNs_;
    bool done_ = false;
};

} // namespace

int main(int argc, char **argv) {
    if (argc < 3)
        return 2;
    const std::string mode = argv[1];
    FirstPaint firstPaint(std::stoll(argv[2]));
    // Qt needs this set before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    shell::Application app(argc, argv);
    // Any mode other than "bare" falls through to the full form.
    if (mode == "bare") {
        QWidget window;
        window.setFixedSize(260, 300);
        window.installEventFilter(&firstPaint);
        window.show();
        return QApplication::exec();
    }
    voice::PromptPlayer player;
    shell::TForm1Options options;
    options.webHost = QStringLiteral("127.0.0.1:9"); // loopback only
    shell::TForm1 form(player, options);
    // A filter sees only its own object's events, so this times the panel's first paint, not the
    // form's.
    form.RzPanel1->installEventFilter(&firstPaint);
    form.show();
    return QApplication::exec();
}
