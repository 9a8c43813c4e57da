// Locks and condition variables on Windows: the slim reader/writer lock in exclusive mode with
// its condition variables, and a named mutex for the recursive lock.
// windows.h first: the other system headers rely on its types.
#include <windows.h>

#include <new>
#include "platform/platform.h"

static_assert(sizeof(SRWLOCK) <= sizeof(ExclusiveLock::opaque));
static_assert(sizeof(CONDITION_VARIABLE) <= sizeof(Condition::opaque));
static_assert(sizeof(HANDLE) <= sizeof(RecursiveLock::opaque));

static SRWLOCK* srw_of(ExclusiveLock& l) { return reinterpret_cast<SRWLOCK*>(l.opaque); }
static CONDITION_VARIABLE* cond_of(Condition& c) {
    return reinterpret_cast<CONDITION_VARIABLE*>(c.opaque);
}
static HANDLE& mutex_of(RecursiveLock& l) { return *reinterpret_cast<HANDLE*>(l.opaque); }

void lock_init(ExclusiveLock& l) { InitializeSRWLock(new (l.opaque) SRWLOCK); }
void lock_acquire(ExclusiveLock& l) { AcquireSRWLockExclusive(srw_of(l)); }
void lock_release(ExclusiveLock& l) { ReleaseSRWLockExclusive(srw_of(l)); }

void condition_init(Condition& c) {
    InitializeConditionVariable(new (c.opaque) CONDITION_VARIABLE);
}
void condition_sleep(Condition& c, ExclusiveLock& l) {
    SleepConditionVariableSRW(cond_of(c), srw_of(l), INFINITE, 0);
}
void condition_wake_one(Condition& c) { WakeConditionVariable(cond_of(c)); }
void condition_wake_all(Condition& c) { WakeAllConditionVariable(cond_of(c)); }

// A mutex is recursive by nature. Named, it is the same mutex in every process of the session
// that opens the name; a process that ends while holding it leaves it abandoned, and the next
// waiter owns it.
void recursive_lock_init(RecursiveLock& l, const char* system_name) {
    new (l.opaque) HANDLE(CreateMutexA(nullptr, FALSE, system_name));
    if (!mutex_of(l)) mutex_of(l) = CreateMutexA(nullptr, FALSE, nullptr);  // a name in use
}
void recursive_lock_acquire(RecursiveLock& l) { WaitForSingleObject(mutex_of(l), INFINITE); }
void recursive_lock_release(RecursiveLock& l) { ReleaseMutex(mutex_of(l)); }
