#pragma once

#include "ports.h"
#include "qtprinters.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <stdexcept>

// Display double: the text as the calculator left it.
class TextDisplay : public engine::Display {
public:
    QString text() const override { return text_; }
    void setText(const QString &text) override { text_ = text; }

private:
    QString text_ = QStringLiteral("0");
};

// Voice double: remembers what it was asked to play (and, in `timeline`, where the
// waits fell) and runs an injected action during a given wait, as a key pressed
// while the readout waits would.
class RecordingVoice : public engine::Voice {
public:
    void CloseDevice() override { ++closes; }
    void OpenAndPlay(const QString &name) override {
        if (name == failOn)
            throw std::runtime_error("device failed");
        prompts << name;
        timeline << name;
    }
    void WaitPromptEnd() override {
        ++waits;
        timeline << QStringLiteral("|");
        const auto action = duringWait.find(waits);
        if (action != duringWait.end())
            action->second();
    }

    QStringList prompts;
    QStringList timeline;
    int closes = 0;
    int waits = 0;
    std::map<int, std::function<void()>> duringWait; // keyed by 1-based wait number
    QString failOn = QStringLiteral("<none>");
};
