/* What a presentation plug-in library exports, declared once for the library that defines
 * it and for the hosts that call it: the two interface names and the five entry points.
 * Plain C for the C entry points; the object interface's pair only in C++.
 *
 * - PRESENTATION_INTERFACE_OBJECT ("com.tovrin.wendral.presentation"): CreatePlugin gives
 *   a Plugin (cast it to IPresentationPlugin after SupportsInterface); release it with
 *   DisposePlugin.
 * - PRESENTATION_INTERFACE_C ("c_com.tovrin.wendral.presentation"): CreateCbasedPlugin
 *   gives a C function table (PresentationPluginCbasedMethods.h); release it with
 *   DisposeCbasedPlugin.
 * Each interface has its own pair: the other interface's name is refused. Interface names
 * are compared as exact byte strings.
 *
 * Every entry point has C linkage, an undecorated name and the PRESENTATION_CALL
 * convention (__cdecl on Windows). A host that loads the library at run time uses the
 * ...Func pointer types of PresentationPluginCbasedMethods.h with the same names.
 *
 * Threads: any thread. The entry points keep no state of their own; the C tables handed
 * out are recorded in a registry with its own mutex. */
#ifndef PRESENTATION_PLUGIN_EXPORTS_H
#define PRESENTATION_PLUGIN_EXPORTS_H

#include "gui_sdk/src/Plugins/PresentationPluginCommon/PluginExport.h"
#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationPluginCbasedMethods.h"

#define PRESENTATION_INTERFACE_OBJECT "com.tovrin.wendral.presentation"
#define PRESENTATION_INTERFACE_C "c_com.tovrin.wendral.presentation"

#ifdef __cplusplus
class Plugin;
extern "C"
{
#endif

    /* The catalogue: two entries, the object interface first, both version 1. It lives as
     * long as the library; the same address on every call. */
    PRESENTATION_PLUGIN_API InterfaceList PRESENTATION_CALL GetAvailableInterfaces(void);
    /* A new C table for PRESENTATION_INTERFACE_C; null for any other name or when the
     * plug-in could not be created. */
    PRESENTATION_PLUGIN_API PresentationPluginCTable* PRESENTATION_CALL
    CreateCbasedPlugin(const char* interfaceName);
    /* False for a table this library did not hand out (or already took back). */
    PRESENTATION_PLUGIN_API bool PRESENTATION_CALL
    DisposeCbasedPlugin(PresentationPluginCTable* table);

#ifdef __cplusplus
    /* A new plug-in object for PRESENTATION_INTERFACE_OBJECT; null (and an error record)
     * for a null or any other name. */
    PRESENTATION_PLUGIN_API Plugin* PRESENTATION_CALL CreatePlugin(const char* interfaceName);
    /* Destroys the object through slot 1, deleting form (Plugin.h); true, also for null. */
    PRESENTATION_PLUGIN_API bool PRESENTATION_CALL DisposePlugin(Plugin* plugin);
}
#endif

#endif /* PRESENTATION_PLUGIN_EXPORTS_H */
