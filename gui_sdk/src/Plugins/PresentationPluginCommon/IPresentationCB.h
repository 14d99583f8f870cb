// IPresentationCB: what the host implements to receive notices and the end of a stop.
//
// Threads: both callbacks come from the plug-in's worker thread, and OnNotice also from
// the host thread that called Start (during Start). They never come concurrently. The
// plug-in holds its lock while it calls: the host must copy what it needs and must not
// call back into Register, Start, Stop or Unregister from inside a callback.
//
// Ownership and lifetime: the host owns its callback object and keeps it valid from
// Register until Unregister has returned; the plug-in only borrows the pointer (it forgets
// it in Unregister) and never destroys it.
//
// Slots: 0 OnNotice, 1 OnStopComplete (both __thiscall on 32-bit Windows), 2 destructor.
// The plug-in calls only slots 0 and 1, so the host's compiler may lay out the destructor as
// it likes (MSVC: one scalar deleting destructor; GCC: two slots).
#pragma once

#include <cstdint>

class IPresentationCB
{
public:
    // One notice document, UTF-8 XML text valid only during the call. `hostContext` is the
    // value given to Register.
    virtual void OnNotice(std::uintptr_t hostContext, const char* notice) = 0;
    // The stop that Stop asked for is complete; called exactly once per stop, on the
    // worker thread, which ends afterwards.
    virtual void OnStopComplete(std::uintptr_t hostContext) = 0;
    virtual ~IPresentationCB() = default;
};
