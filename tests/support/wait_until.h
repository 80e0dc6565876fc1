#pragma once

#include <QElapsedTimer>
#include <QTest>

#include <functional>

// Serves events in 5 ms steps until done holds; false when timeoutMs ran out.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}
