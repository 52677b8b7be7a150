/*
 * Runs one background thread that wakes every 50 ms, or when notified, and aborts the process if a
 * case opened with start has not reached finish before its deadline. Every shared field is read
 * and written under the one mutex.
 */
#include "tests/support/CaseWatchdog.h"

#include <cstdio>
#include <cstdlib>

namespace velto::test
{
CaseWatchdog::CaseWatchdog (std::chrono::milliseconds limit_) : limit (limit_)
{
    watcher = std::thread ([this]
    {
        std::unique_lock<std::mutex> l (lock);
        while (! stopping)
        {
            if (armed && std::chrono::steady_clock::now() > deadline)
            {
                std::fprintf (stderr, "fuzz case \"%s\" ran past its limit of %lld ms\n", current.c_str(), (long long) limit.count());
                std::fflush (stderr);
                // abort ends the whole run. A hang is caught up to about 50 ms after the limit,
                // since the thread only polls.
                std::abort();
            }
            changed.wait_for (l, std::chrono::milliseconds (50));
        }
    });
}

CaseWatchdog::~CaseWatchdog()
{
    {
        const std::lock_guard<std::mutex> l (lock);
        // Set under the lock so the watcher sees it on its next check; the notify then cuts its 50
        // ms wait short before join.
        stopping = true;
    }
    changed.notify_all();
    watcher.join();
}

void CaseWatchdog::start (std::string caseName)
{
    const std::lock_guard<std::mutex> l (lock);
    current = std::move (caseName);
    deadline = std::chrono::steady_clock::now() + limit;
    armed = true;
}

void CaseWatchdog::finish()
{
    const std::lock_guard<std::mutex> l (lock);
    armed = false;
}

int fuzzCases (const char* variable, int fallback)
{
    if (const char* v = std::getenv (variable))
        if (const int n = std::atoi (v); n > 0)
            return n;
    return fallback;
}
} // namespace velto::test
