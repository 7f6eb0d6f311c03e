#pragma once

#include "eventpump.h"
#include "ports.h"
#include "qtprinters.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <stdexcept>

// Voice double for window tests: remembers the prompts and makes each wait last a short
// prompt's length while it dispatches events, as the real player does.
class PumpingVoice : public engine::Voice {
public:
    void CloseDevice() override {}
    void OpenAndPlay(const QString &name) override { prompts << name; }
    void WaitPromptEnd() override {
        ++waits;
        pumpUntil([this] { return aborted; }, promptMs);
        if (aborted)
            throw std::runtime_error("aborted");
    }
    void abortWaits() override { aborted = true; }

    QStringList prompts;
    int waits = 0;
    int promptMs = 30;
    bool aborted = false;
};
