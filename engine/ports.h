#pragma once

#include <QString>

namespace engine {

// The calculator's working register as the window shows it.
class Display {
public:
    virtual ~Display() = default;
    virtual QString text() const = 0;
    virtual void setText(const QString &text) = 0;
};

// The voice prompt player. PlayPrompt is close, then open-and-play; the equals key
// closes the device before its guard and completes the prompt inside it.
class Voice {
public:
    virtual ~Voice() = default;
    virtual void CloseDevice() = 0;
    virtual void OpenAndPlay(const QString &name) = 0;
    // Dispatches waiting events until the prompt has stopped; handlers may run inside.
    virtual void WaitPromptEnd() = 0;
    // The program is closing: the current wait and every later one end at once.
    virtual void abortWaits() {}

    void PlayPrompt(const QString &name) {
        CloseDevice();
        OpenAndPlay(name);
    }
};

} // namespace engine
