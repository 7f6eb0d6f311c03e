#pragma once

#include <QLabel>

namespace shell {

// The clock's panel: a bump frame (raised outside, sunken inside) 2 px wide around the
// time, on the palette's light colour. Drawn here rather than by a style sheet, whose
// style engine took longer to set up than the rest of the window together.
class ClockPanel : public QLabel {
public:
    explicit ClockPanel(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace shell
