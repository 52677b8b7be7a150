#pragma once

// Runs the message loop of the test's main thread, for work that arrives through the framework's
// asynchronous calls (the reference loader's result, async updates).

#include <functional>

namespace velto::test
{
// Dispatches pending messages until `done` returns true or timeoutMs pass; returns `done()`.
bool runMessagesUntil (const std::function<bool()>& done, int timeoutMs = 10000);
// Dispatches whatever is pending now, without waiting.
void dispatchPendingMessages();
} // namespace velto::test
