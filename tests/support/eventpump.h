#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

// Dispatches events until `done()` holds or `ms` have passed, asleep while none come, as a
// window's event loop is. Spinning here would take a processor from the sound server and
// the player thread under test, which on a busy machine is the processor they lack.
template <typename F> void pumpUntil(F done, qint64 ms) {
    QElapsedTimer clock;
    clock.start();
    QTimer tick; // wakes the wait to look at done() and the clock
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(1);
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

inline void pumpFor(qint64 ms) {
    pumpUntil([] { return false; }, ms);
}
