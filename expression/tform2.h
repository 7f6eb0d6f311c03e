#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ports.h"
#include "scriptworker.h"

namespace expression {

// The expression calculator window: type an expression, "开始计算" shows its value,
// "删除" empties both fields. Holds nothing between evaluations. With a voice, a value is
// also read out as the main window reads its results: "等于", then each character.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(ScriptWorker &worker, engine::Voice *voice = nullptr, QWidget *parent = nullptr);

    QWidget *rzpnl1 = nullptr;
    QLabel *lbl1 = nullptr;
    QLineEdit *edt1 = nullptr;
    QLabel *lbl2 = nullptr;
    QLineEdit *edt2 = nullptr;
    QPushButton *rzbtbtn1 = nullptr;
    QPushButton *rzbtbtn2 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormShow();
    void rzbtbtn1Click();
    void rzbtbtn2Click();
    QPushButton *makeButton(const QString &caption, const QRect &geometry);
    void readOut(const QString &value, QChar separator);

    ScriptWorker &worker_;
    engine::Voice *voice_;
    int readouts_ = 0; // a readout ends once a later one starts or the window closes
    int clears_ = 0;   // 删除 presses: an answer arriving after one is dropped
    bool evaluating_ = false;
    bool rerunWanted_ = false;
};

// Opens a fresh expression window over `mainWindow`, modally, and destroys it afterwards.
void openExpressionWindow(QWidget *mainWindow, ScriptWorker &worker, engine::Voice *voice = nullptr);

} // namespace expression
