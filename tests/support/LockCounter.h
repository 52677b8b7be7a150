#pragma once

// Counts the locks the current thread takes (mutexes, read-write locks, condition waits, the
// semaphores under them) while a ScopedLockCount lives, by standing in front of the C library's
// pthread calls. JUCE's CriticalSection, std::mutex and friends all end up there.
// Not available under ThreadSanitizer, whose own wrappers sit in the same place.

namespace velto::test
{
struct ScopedLockCount
{
    ScopedLockCount();
    ~ScopedLockCount();
    long count() const;
    static bool available();
};
} // namespace velto::test
