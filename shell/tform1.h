#pragma once

#include "calculator.h"
#include "ports.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>

namespace shell {

class DisplayEdit;

// The main window: display, keypad, expression-calculator button, clock panel and banner.
// It holds the calculator and is its display; the voice comes from outside.
class TForm1 : public QWidget, public engine::Display {
    Q_OBJECT
public:
    explicit TForm1(engine::Voice &voice, QWidget *parent = nullptr);
    ~TForm1() override;

    // engine::Display
    QString text() const override;
    void setText(const QString &text) override;

    engine::Calculator &calculator() { return calculator_; }
    QPushButton *keypadButton(int index) const { return keypad_[std::size_t(index)]; }

    QWidget *RzPanel1 = nullptr;
    DisplayEdit *RzNumericEdit1 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QLabel *rzpnl1 = nullptr;
    QWidget *bannerArea = nullptr;

    static constexpr int kClientWidth = 260;
    static constexpr int kClientHeight = 300;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildPanel();
    void buildDisplay();
    void buildKeypad();
    void buildSideControls();
    void onKeypadClicked(int index);
    void RzNumericEdit1KeyUp(int qtKey, Qt::KeyboardModifiers modifiers);
    void BitBtn1Click();

    engine::Voice &voice_;
    engine::Calculator calculator_;
    std::array<QPushButton *, 20> keypad_{};
};

// The window's icon at every size it ships.
QIcon programIcon();

} // namespace shell
