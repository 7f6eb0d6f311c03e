// Project1: starts the application, creates the main window Form1 and runs until it closes.
#include "application.h"
#include "keyrepeat.h"
#include "promptplayer.h"
#include "tform1.h"
#include "translations.h"

#include <QTimer>

int main(int argc, char **argv) {
    shell::Application app(argc, argv);
    // No display name: Qt would append it to every window title ("表达式计算器 — Tessarin").
    QApplication::setApplicationName(QStringLiteral("Tessarin"));
    // Docks find the desktop entry by this name: the Wayland app_id. X11's WM_CLASS is
    // ("tessarin", "Tessarin"), which the entry's StartupWMClass names.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tessarin.Tessarin"));
    shell::installQtTranslations(QLocale::system());
    shell::askForPressOnlyKeyRepeat();

    // The sound server is reached once the window shows; a key pressed before is spoken then.
    voice::PromptPlayer MMControl1(voice::PromptPlayer::defaultPromptFolder(), nullptr,
                                   voice::PromptPlayer::Start::OnRequest);
    shell::TForm1Options options;
    options.webHost = QStringLiteral(TESSARIN_WEB_HOST);
#ifdef TESSARIN_WEB_HOST_LOOPBACK_PORT_VARIABLE // the loopback build for tests: their server's port
    if (const int port = qEnvironmentVariableIntValue(TESSARIN_WEB_HOST_LOOPBACK_PORT_VARIABLE); port > 0)
        options.webHost = QStringLiteral("127.0.0.1:%1").arg(port);
#endif
    shell::TForm1 Form1(MMControl1, options);
    QObject::connect(&Form1, &shell::TForm1::firstPainted, &MMControl1, &voice::PromptPlayer::startDevice);
    // A window that is not painted soon (shown where nothing draws it yet) still speaks.
    QTimer::singleShot(2000, &MMControl1, &voice::PromptPlayer::startDevice);
    Form1.show();
    return QApplication::exec();
}
