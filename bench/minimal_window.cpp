// The start-up baseline: a separate minimal Qt Widgets program with what a calculator
// window needs to show, a display and 20 buttons, linked against QtWidgets only.
#include <QApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.setFixedSize(260, 300);
    auto *grid = new QGridLayout(&window);
    auto *display = new QLineEdit(QStringLiteral("0"));
    display->setReadOnly(true);
    display->setAlignment(Qt::AlignRight);
    grid->addWidget(display, 0, 0, 1, 5);
    for (int i = 0; i < 20; ++i)
        grid->addWidget(new QPushButton(QString::number(i)), 1 + i / 5, i % 5);
    window.show();
    return QApplication::exec();
}
