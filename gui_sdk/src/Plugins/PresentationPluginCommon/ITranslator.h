// ITranslator: a host service that plug-ins may call; the meaning of the three arguments
// is the host's. The VPN module never calls it; the C-based shim forwards it to a C host.
//
// Ownership and lifetime: the host's object; a plug-in borrows the pointer from Register
// until Unregister and never destroys it.
//
// Threads and locks (tags: ThreadTags.h): each operation is [any thread; no lock] on the
// plug-in's side: whoever calls it does so on its own thread, the host's implementation
// guards itself.
//
// Slots: 0 TranslatorCallA, 1 TranslatorCallB (no destructor slot: a plug-in never
// destroys the host's translator).
#pragma once

#include "gui_sdk/src/Plugins/PresentationPluginCommon/ThreadTags.h"

#include <cstdint>

class ITranslator
{
public:
    // [any thread; no lock] The host's implementation guards whatever it keeps.
    virtual std::int32_t TranslatorCallA(std::uint32_t a, std::uint32_t b, std::uint32_t c) = 0;
    // [any thread; no lock] As TranslatorCallA.
    virtual std::int32_t TranslatorCallB(std::uint32_t a, std::uint32_t b, std::uint32_t c) = 0;

protected:
    ~ITranslator() = default;
};
