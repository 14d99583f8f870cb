// Thread tags: the one fixed form in which a declaration of the host contract or of a
// plug-in says which thread may call it and which lock is held. Comments only: a header
// includes this one so that its reader finds the words defined here.
//
// The tag opens the comment of the declaration it belongs to:
//
//     [<thread>; <lock>]
//
// <thread>, one of:
//   host thread    a thread of the host, never the plug-in's worker thread (so never
//                  from inside a callback that the plug-in makes on its worker thread).
//                  The host may use several threads, and calls on different threads may
//                  overlap; the lock part says how the plug-in keeps them apart, and the
//                  contract's order of calls (Register, Start, Stop, Unregister) holds
//                  across all of them.
//   worker thread  the plug-in's one worker thread, which does the plug-in's work one item
//                  after the other; the service that the plug-in attaches to delivers its
//                  callbacks on it.
//   any thread     a host thread, the worker thread or any other thread (one of the
//                  service's own, for example), also at the same time as the others.
//
// <lock>, one of:
//   no lock        takes no lock and needs none: it reads only its arguments or what
//                  does not change while it may be called.
//   takes L        takes the lock L itself and releases it before it returns (the comment
//                  says so when it releases it on the way, to wait for another thread). A
//                  re-entrant L may already be held by the caller's thread.
//   holds L        the caller holds L for the whole call; the function takes no lock.
// L is the lock's name in the declaring class (m_lock), or its owner's ("the queue's
// lock"), and it is the outermost lock of the call: locks that are taken inside it only for
// a moment, with no call out while they are held, are not repeated on every declaration;
// the declaring class says once in which order its locks are taken.
//
// On a data member the tag says who uses it and what guards it: [worker thread; holds
// m_lock] is read and written only on the worker thread, with m_lock held.
//
// Text after the tag adds what the tag cannot say (a call that must not overlap a
// particular other one, a lock released while waiting); it never weakens the tag.
#pragma once
