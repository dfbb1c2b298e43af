// Clang's thread-safety attributes, so the compiler checks which lock guards
// what: a capability (a lock), the state it guards, and the functions that
// need, take or give it back. clang builds run with -Wthread-safety as an
// error; every other compiler sees the macros as nothing.
#pragma once

#if defined(__clang__)
#define ORBALEN_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ORBALEN_THREAD_ANNOTATION(x)
#endif

// A class whose objects are locks.
#define CAPABILITY(name) ORBALEN_THREAD_ANNOTATION(capability(name))
// A class that holds a lock from its construction until its destruction.
#define SCOPED_CAPABILITY ORBALEN_THREAD_ANNOTATION(scoped_lockable)
// A member read or written only while holding the lock.
#define GUARDED_BY(x) ORBALEN_THREAD_ANNOTATION(guarded_by(x))
// A pointer member whose pointee is read or written only while holding the lock.
#define PT_GUARDED_BY(x) ORBALEN_THREAD_ANNOTATION(pt_guarded_by(x))
// The caller holds the lock and still holds it on return.
#define REQUIRES(...) ORBALEN_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// The caller must not hold the lock (the function takes it itself).
#define EXCLUDES(...) ORBALEN_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// The function takes the lock and returns holding it.
#define ACQUIRE(...) ORBALEN_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
// TRY_ACQUIRE(result, lock): the function took the lock when it returns `result`.
#define TRY_ACQUIRE(...) ORBALEN_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// The caller holds the lock; the function gives it back.
#define RELEASE(...) ORBALEN_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// The function returns (a reference to) this lock.
#define RETURN_CAPABILITY(x) ORBALEN_THREAD_ANNOTATION(lock_returned(x))
// The one escape: the function's body is not checked. Each use says why.
#define NO_THREAD_SAFETY_ANALYSIS ORBALEN_THREAD_ANNOTATION(no_thread_safety_analysis)
