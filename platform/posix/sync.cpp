// Locks and condition variables on POSIX threads (the web build uses this file too); the rest
// of posix/ is Linux.
#include <pthread.h>
#include <new>
#include "platform/platform.h"

static_assert(sizeof(pthread_mutex_t) <= sizeof(ExclusiveLock::opaque));
static_assert(sizeof(pthread_cond_t) <= sizeof(Condition::opaque));
static_assert(sizeof(pthread_mutex_t) <= sizeof(RecursiveLock::opaque));

static pthread_mutex_t* mutex_of(ExclusiveLock& l) {
    return reinterpret_cast<pthread_mutex_t*>(l.opaque);
}
static pthread_mutex_t* mutex_of(RecursiveLock& l) {
    return reinterpret_cast<pthread_mutex_t*>(l.opaque);
}
static pthread_cond_t* cond_of(Condition& c) { return reinterpret_cast<pthread_cond_t*>(c.opaque); }

void lock_init(ExclusiveLock& l) { pthread_mutex_init(new (l.opaque) pthread_mutex_t, nullptr); }
void lock_acquire(ExclusiveLock& l) { pthread_mutex_lock(mutex_of(l)); }
void lock_release(ExclusiveLock& l) { pthread_mutex_unlock(mutex_of(l)); }

void condition_init(Condition& c) { pthread_cond_init(new (c.opaque) pthread_cond_t, nullptr); }
void condition_sleep(Condition& c, ExclusiveLock& l) { pthread_cond_wait(cond_of(c), mutex_of(l)); }
void condition_wake_one(Condition& c) { pthread_cond_signal(cond_of(c)); }
void condition_wake_all(Condition& c) { pthread_cond_broadcast(cond_of(c)); }

// The tablebase lock is recursive because the DTZ cache loader takes it again while the lookup
// holds it. Only the threads of this process share the tables, so the lock is local to it.
void recursive_lock_init(RecursiveLock& l, const char*) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(new (l.opaque) pthread_mutex_t, &attr);
    pthread_mutexattr_destroy(&attr);
}
void recursive_lock_acquire(RecursiveLock& l) { pthread_mutex_lock(mutex_of(l)); }
void recursive_lock_release(RecursiveLock& l) { pthread_mutex_unlock(mutex_of(l)); }
