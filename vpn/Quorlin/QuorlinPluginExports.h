// The library's exported entry points: the interface catalogue and the create/dispose
// pairs of the two interfaces. All have C linkage and undecorated names (default calling
// convention); with the class Plugin they are everything the library exports.
//
// - "com.tovrin.wendral.presentation": CreatePlugin gives a CVpnQuorlin as a Plugin
//   pointer (cast it to IPresentationPlugin after SupportsInterface); release it with
//   DisposePlugin.
// - "c_com.tovrin.wendral.presentation": CreateCbasedPlugin gives a C function table
//   (PresentationPluginCbasedMethods.h); release it with DisposeCbasedPlugin.
// Each interface has its own pair: the other interface's name is refused.
//
// Threads: any thread. The exports keep no state of their own; the C tables handed out are
// recorded in a registry with its own mutex.
#pragma once

#include "gui_sdk/src/Plugins/PresentationPluginCommon/Plugin.h"
#include "gui_sdk/src/Plugins/PresentationPluginCommon/PluginExport.h"
#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationPluginCbasedMethods.h"

extern "C"
{
    // The catalogue: two entries, the object interface first, both version 1. It lives as long
    // as the library; the same address on every call.
    PRESENTATION_PLUGIN_API InterfaceList GetAvailableInterfaces();
    // A new module for "com.tovrin.wendral.presentation"; null (and an error record) for a
    // null or any other name.
    PRESENTATION_PLUGIN_API Plugin* CreatePlugin(const char* interfaceName);
    // Destroys the object through its virtual destructor; true, also for null.
    PRESENTATION_PLUGIN_API bool DisposePlugin(Plugin* plugin);
    // A new C table for "c_com.tovrin.wendral.presentation"; null for any other name or when
    // the module could not be created.
    PRESENTATION_PLUGIN_API PresentationPluginCTable* CreateCbasedPlugin(const char* interfaceName);
    // False for a table this library did not hand out (or already took back).
    PRESENTATION_PLUGIN_API bool DisposeCbasedPlugin(PresentationPluginCTable* table);
}
