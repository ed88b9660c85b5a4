#pragma once

#include <functional>

// Runs the event loop until the condition holds or the time is up; returns
// whether it held. Unlike QTest::qWaitFor, which sleeps 10 ms between looks,
// it never holds the loop, so a window answers a ping as soon as its toolkit
// can.
[[nodiscard]] bool waitUntil(const std::function<bool()> &condition, int timeoutMs);

// Runs the event loop for that long.
void keepRunning(int ms);
