// The start-up baseline: a separate minimal Qt Widgets program, linked against QtWidgets
// only, that shows what the calculator's window shows: a display, the twenty keypad
// captions and the Chinese caption of the expression button, in the default font.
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
    const char *captions[] = {"1", "2", "3", "CE", "C", "4", "5", "6", "＋", "－",
                              "7", "8", "9", "×", "÷", "0", "＋/－", "．", "←", "＝"};
    for (int i = 0; i < 20; ++i)
        grid->addWidget(new QPushButton(QString::fromUtf8(captions[i])), 1 + i / 5, i % 5);
    grid->addWidget(new QPushButton(QStringLiteral("表达式计算器")), 5, 0, 1, 5);
    window.show();
    return QApplication::exec();
}
