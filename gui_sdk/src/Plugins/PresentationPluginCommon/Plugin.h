// Plugin: the base of every plug-in object that the library hands out. It has no data;
// a host holds any plug-in object as a Plugin pointer, asks it SupportsInterface and
// destroys it through slot 1 (DisposePlugin does that).
//
// Ownership and lifetime: an object is made by the library's create function and belongs
// to the host from then on; the host releases it with DisposePlugin after Stop and
// Unregister. DisposePlugin frees the memory with the library's own allocator.
//
// Threads and locks: no data, no lock; SupportsInterface may be asked on any thread.
//
// Slots, the same on every target: 0 SupportsInterface, 1 the destructor, deleting form.
// On 32-bit Windows slot 1 has the meaning and signature that a Windows C++ compiler (MSVC)
// gives a virtual destructor, the scalar deleting destructor: a __thiscall function taking
// `unsigned int flags` (bit 0 set: free the memory after destruction) and returning the
// object's address. GCC and clang in GNU mode would give a virtual destructor two slots
// there (complete and deleting) and shift every later operation by one; on that target the
// interfaces therefore declare ScalarDeletingDestructor in slot 1 and a protected,
// non-virtual destructor, and a plug-in's class is `final` and implements the slot with
// PRESENTATION_SCALAR_DELETING_DESTRUCTOR. Elsewhere (and built by MSVC) slot 1 is the
// ordinary virtual destructor.
#pragma once

#include "gui_sdk/src/Plugins/PresentationPluginCommon/PluginExport.h"

#include <cstdint>
#include <type_traits>

#if defined(_WIN32) && defined(__GNUC__) && !defined(_MSC_VER)
#define PRESENTATION_SCALAR_DELETING_SLOT 1
#else
#define PRESENTATION_SCALAR_DELETING_SLOT 0
#endif

class PRESENTATION_PLUGIN_API Plugin
{
public:
    Plugin();
    Plugin(const Plugin& other);            // copies nothing but the table pointer
    Plugin& operator=(const Plugin& other); // copies nothing
    // Any thread. True when the object can be used through the named interface at that
    // version. A null name gives false.
    virtual bool SupportsInterface(const char* interfaceName, std::uint32_t version) = 0;
#if PRESENTATION_SCALAR_DELETING_SLOT
    // Slot 1, host thread: destroys the object; with bit 0 of `flags` set also frees its
    // memory. Returns the object's (former) address.
    virtual Plugin* ScalarDeletingDestructor(unsigned int flags) = 0;

protected:
    ~Plugin();
#else
    virtual ~Plugin();
#endif
};

// Destroys a plug-in object through slot 1 and frees it: what DisposePlugin does.
inline void DestroyPluginObject(Plugin* plugin)
{
#if PRESENTATION_SCALAR_DELETING_SLOT
    plugin->ScalarDeletingDestructor(1u);
#else
    delete plugin;
#endif
}

// The scalar deleting destructor of a final class `T`: destroys `self`, frees it with the
// allocator of the library that defines T when bit 0 of `flags` is set, returns `self`.
template <typename T> T* ScalarDeletingDestroy(T* self, unsigned int flags)
{
    static_assert(std::is_final<T>::value, "only a final class knows its whole object");
    if (flags & 1u)
        delete self;
    else
        self->~T();
    return self;
}

// In the public part of a final class that implements a scalar deleting slot (Plugin's
// slot 1, or another interface that has the same treatment): the slot's implementation.
#if PRESENTATION_SCALAR_DELETING_SLOT
#define PRESENTATION_SCALAR_DELETING_DESTRUCTOR(Class)                                             \
    Class* ScalarDeletingDestructor(unsigned int flags) override                                   \
    {                                                                                              \
        return ScalarDeletingDestroy(this, flags);                                                 \
    }
#else
#define PRESENTATION_SCALAR_DELETING_DESTRUCTOR(Class)
#endif
