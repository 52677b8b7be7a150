/*
 * Counts the lock and wait calls of one thread on Linux builds without thread sanitizer. The
 * pthread lock and wait functions and sem_wait are defined here, so the program's calls reach
 * these first. Each one bumps a thread-local counter while counting is on, then forwards to the
 * next definition found through dlsym. ScopedLockCount turns counting on for its lifetime; in
 * other builds it reports zero and available() is false.
 */
#include "tests/support/LockCounter.h"

#if defined(__SANITIZE_THREAD__)
 #define VELTO_LOCK_COUNTER 0
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define VELTO_LOCK_COUNTER 0
 #endif
#endif
#ifndef VELTO_LOCK_COUNTER
 #if defined(__linux__)
  #define VELTO_LOCK_COUNTER 1
 #else
  #define VELTO_LOCK_COUNTER 0
 #endif
#endif

#if VELTO_LOCK_COUNTER
 #include <atomic>
 #include <dlfcn.h>
 #include <pthread.h>
 #include <semaphore.h>

namespace
{
// Thread-local, so only calls on the thread that created the ScopedLockCount are counted.
thread_local bool counting = false;
thread_local long locks = 0;

void note() noexcept
{
    if (counting)
        ++locks;
}

// The C library's own function, looked up on first use (before main, calls can come from other
// static initialisers). The pointer starts as null by constant initialisation.
template <typename Fn>
Fn real (std::atomic<Fn>& slot, const char* name) noexcept
{
    auto fn = slot.load (std::memory_order_relaxed);
    if (fn == nullptr)
    {
        // RTLD_NEXT skips the definitions in this object and finds the C library's. Two threads
        // racing here both store the same address.
        fn = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
        slot.store (fn, std::memory_order_relaxed);
    }
    return fn;
}

using MutexFn = int (*) (pthread_mutex_t*);
using RwFn = int (*) (pthread_rwlock_t*);
using CondWaitFn = int (*) (pthread_cond_t*, pthread_mutex_t*);
using CondTimedFn = int (*) (pthread_cond_t*, pthread_mutex_t*, const struct timespec*);
using SemFn = int (*) (sem_t*);

std::atomic<MutexFn> mutexLock { nullptr }, mutexTryLock { nullptr };
std::atomic<RwFn> rdLock { nullptr }, wrLock { nullptr };
std::atomic<CondWaitFn> condWait { nullptr };
std::atomic<CondTimedFn> condTimedWait { nullptr };
std::atomic<SemFn> semWait { nullptr };
} // namespace

extern "C"
{
int pthread_mutex_lock (pthread_mutex_t* m)
{
    note();
    // Unlocks are not intercepted, so a lock and its unlock count as one.
    return real (mutexLock, "pthread_mutex_lock") (m);
}
int pthread_mutex_trylock (pthread_mutex_t* m)
{
    note();
    return real (mutexTryLock, "pthread_mutex_trylock") (m);
}
int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    note();
    return real (rdLock, "pthread_rwlock_rdlock") (l);
}
int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    note();
    return real (wrLock, "pthread_rwlock_wrlock") (l);
}
int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
{
    note();
    return real (condWait, "pthread_cond_wait") (c, m);
}
int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
{
    note();
    return real (condTimedWait, "pthread_cond_timedwait") (c, m, t);
}
int sem_wait (sem_t* s)
{
    note();
    return real (semWait, "sem_wait") (s);
}
}

namespace velto::test
{
// The count restarts at zero with each new scope.
ScopedLockCount::ScopedLockCount() { locks = 0; counting = true; }
ScopedLockCount::~ScopedLockCount() { counting = false; }
long ScopedLockCount::count() const { return locks; }
// True only when the real function was found, so a test can check this before trusting a count of
// zero.
bool ScopedLockCount::available() { return real (mutexLock, "pthread_mutex_lock") != nullptr; }
} // namespace velto::test

#else

namespace velto::test
{
ScopedLockCount::ScopedLockCount() {}
ScopedLockCount::~ScopedLockCount() {}
long ScopedLockCount::count() const { return 0; }
bool ScopedLockCount::available() { return false; }
} // namespace velto::test

#endif
