#include "tform2.h"

#include "calculator.h"
#include "keypad.h"
#include "numbertext.h"
#include "rewriting.h"

#include <QKeyEvent>
#include <QLocale>
#include <limits>
#include <memory>

namespace expression {
namespace {

QFont tahoma() {
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("AR PL UMing CN"), QStringLiteral("sans-serif")});
    font.setPixelSize(11);
    return font;
}

} // namespace

TForm2::TForm2(ScriptWorker &worker, engine::Voice *voice, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      worker_(worker), voice_(voice) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("表达式计算器"));
    setFont(tahoma());
    setFixedSize(297, 111);
    setModal(true);

    rzpnl1 = new QWidget(this);
    rzpnl1->setObjectName(QStringLiteral("rzpnl1"));
    rzpnl1->setGeometry(0, 0, 297, 111);

    lbl1 = new QLabel(QStringLiteral("请输入表达式【例如：(3-55)*(6*54)-122+(2-78*(2*2))】"), rzpnl1);
    lbl1->setGeometry(5, 8, 292, 13);
    edt1 = new QLineEdit(rzpnl1);
    edt1->setObjectName(QStringLiteral("edt1"));
    edt1->setGeometry(8, 27, 281, 21);
    edt1->setAccessibleName(QString::fromUtf8(engine::accessibleNameOf("edt1")));
    edt1->setMaxLength(std::numeric_limits<int>::max()); // not Qt's 32767: nothing cut silently
    lbl2 = new QLabel(QStringLiteral("计算结果 ="), rzpnl1);
    lbl2->setGeometry(13, 56, 59, 13);
    edt2 = new QLineEdit(rzpnl1);
    edt2->setObjectName(QStringLiteral("edt2"));
    edt2->setGeometry(80, 54, 209, 21);
    edt2->setAccessibleName(QString::fromUtf8(engine::accessibleNameOf("edt2")));
    edt2->setMaxLength(std::numeric_limits<int>::max());
    lbl1->setBuddy(edt1);
    lbl2->setBuddy(edt2);

    rzbtbtn1 = makeButton(QStringLiteral("开始计算"), QRect(72, 81, 75, 25));
    rzbtbtn1->setObjectName(QStringLiteral("rzbtbtn1"));
    rzbtbtn2 = makeButton(QStringLiteral("删除"), QRect(157, 81, 75, 25));
    rzbtbtn2->setObjectName(QStringLiteral("rzbtbtn2"));
    connect(rzbtbtn1, &QPushButton::clicked, this, &TForm2::rzbtbtn1Click);
    connect(rzbtbtn2, &QPushButton::clicked, this, &TForm2::rzbtbtn2Click);

    // The result field first, the expression field last.
    setTabOrder(edt2, rzbtbtn1);
    setTabOrder(rzbtbtn1, rzbtbtn2);
    setTabOrder(rzbtbtn2, edt1);
}

QPushButton *TForm2::makeButton(const QString &caption, const QRect &geometry) {
    auto *button = new QPushButton(caption, rzpnl1);
    button->setGeometry(geometry);
    button->setAutoDefault(false); // Enter does not evaluate
    button->setDefault(false);
    return button;
}

void TForm2::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    FormShow();
}

void TForm2::FormShow() { edt1->setFocus(); }

// Neither Enter nor Esc acts: the window closes only through its title bar.
void TForm2::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Enter:
    case Qt::Key_Return:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

// One evaluation at a time. Clicks while it runs ask for the field's latest text to be
// evaluated once after it (not when it is the text just evaluated), so impatient clicks
// cost nothing and an edited expression is not lost. 删除 meanwhile drops the answer.
void TForm2::rzbtbtn1Click() {
    if (evaluating_) {
        rerunWanted_ = true;
        return;
    }
    const QChar separator = engine::SystemDecimalSeparator();
    const int readout = ++readouts_; // silences one still reading; closing moves it on too
    int cleared = clears_;
    if (voice_)
        voice_->CloseDevice();
    QString typed = edt1->text(), value, why;
    evaluating_ = true;
    for (;;) {
        rerunWanted_ = false;
        value = worker_.evaluate(BuildStatement(typed, separator), QStringLiteral("str"), separator, 2000, &why);
        const bool sameAgain = edt1->text() == typed && cleared == clears_;
        if (readout != readouts_ || !rerunWanted_ || sameAgain)
            break;
        typed = edt1->text();
        cleared = clears_;
    }
    evaluating_ = false;
    if (readout != readouts_ || cleared != clears_)
        return; // closed, or 删除 pressed meanwhile: the answer is no longer wanted
    edt2->setText(value);
    // The result stays empty on failure; the reason shows greyed in the empty field.
    edt2->setPlaceholderText(why);
    if (!value.isEmpty())
        readOut(value, separator);
}

// Blind users hear the value as they hear the main window's results. Clicks and keys go on
// meanwhile; a new evaluation or closing the window ends it.
void TForm2::readOut(const QString &value, QChar separator) {
    if (!voice_)
        return;
    const int readout = readouts_;
    try {
        voice_->PlayPrompt(QStringLiteral("等于"));
        for (const QChar character : value) {
            voice_->WaitPromptEnd();
            if (readout != readouts_)
                return;
            voice_->PlayPrompt(engine::readoutPrompt(QString(character), separator));
        }
    } catch (const std::exception &) {
        // As the main window's readout: a voice that fails leaves the value shown.
    }
}

void TForm2::done(int result) {
    ++readouts_;
    if (evaluating_)
        worker_.cancel();
    if (voice_)
        voice_->CloseDevice();
    QDialog::done(result);
}

void TForm2::rzbtbtn2Click() {
    ++clears_;
    edt1->setText(QString());
    edt2->setText(QString());
    edt2->setPlaceholderText(QString());
}

void openExpressionWindow(QWidget *mainWindow, ScriptWorker &worker, engine::Voice *voice) {
    worker.warmUp(); // starts while the window opens
    auto Form2 = std::make_unique<TForm2>(worker, voice); // no owner; gone when the modal display ends
    Form2->setWindowIcon(mainWindow ? mainWindow->windowIcon() : QIcon());
    Form2->setWindowModality(Qt::ApplicationModal);
    if (mainWindow)
        Form2->move(mainWindow->frameGeometry().center() - Form2->rect().center());
    Form2->exec();
    if (mainWindow) // an ownerless window leaves no one to hand the activation back
        mainWindow->activateWindow();
}

} // namespace expression
