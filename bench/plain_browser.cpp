// The memory baseline for the banner: Qt WebEngine's view at the banner's size showing one
// address, as any Qt program would embed a page, with no budget of its own.
#include <QApplication>
#include <QWebEngineView>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QWebEngineView view;
    view.resize(250, 60);
    view.load(QUrl(QString::fromLocal8Bit(argv[1])));
    view.show();
    return QApplication::exec();
}
