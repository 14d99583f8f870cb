// Plugin: the base of every plug-in object that the library hands out. It has no data;
// a host holds any plug-in object as a Plugin pointer, asks it SupportsInterface and
// destroys it through the virtual destructor (DisposePlugin does that).
//
// Ownership and lifetime: an object is made by the library's create function and belongs
// to the host from then on; the host releases it with DisposePlugin (slot 1, deleting
// form) after Stop and Unregister.
//
// Threads and locks: no data, no lock; SupportsInterface may be asked on any thread.
//
// Slots: 0 SupportsInterface, 1 destructor.
#pragma once

#include "gui_sdk/src/Plugins/PresentationPluginCommon/PluginExport.h"

#include <cstdint>

class QUORLIN_PLUGIN_API Plugin
{
public:
    Plugin();
    Plugin(const Plugin& other);            // copies nothing but the table pointer
    Plugin& operator=(const Plugin& other); // copies nothing
    // Any thread. True when the object can be used through the named interface at that
    // version. A null name gives false.
    virtual bool SupportsInterface(const char* interfaceName, std::uint32_t version) = 0;
    virtual ~Plugin();
};
