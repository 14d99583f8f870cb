/* The C view of a presentation plug-in library: what a host written in C (or any host
 * that loads the library at run time) needs to find, create, drive and dispose of a
 * plug-in. Plain C: include it from C or C++.
 *
 * Finding the library's interfaces: GetAvailableInterfaces returns an InterfaceList by
 * value; the catalogue it points to lives as long as the library and must not be freed
 * or changed. Interface names are compared as exact byte strings.
 *
 * The C-based interface ("c_com.tovrin.wendral.presentation"): CreateCbasedPlugin returns
 * a PresentationPluginCTable, which the host drives in the contract's order (Register,
 * Start, any number of EventNotification, Stop, wait for onStopComplete, Unregister) and
 * hands back to DisposeCbasedPlugin. Every function of the table takes the table's
 * `handle` first; arguments and result codes are those of the object interface.
 *
 * Binary interface: the way in for a host in any language or built by any compiler. Every
 * function of the table, every host callback and every export is a plain C function with the
 * PRESENTATION_CALL convention (__cdecl on Windows: the caller pops the arguments); the
 * table is a plain structure of a size word, the handle and twelve function pointers (56
 * bytes on a 32-bit target, 112 on a 64-bit one).
 *
 * Ownership: the table belongs to the library from creation until DisposeCbasedPlugin
 * accepts it. The host callback tables belong to the host and must stay valid from a
 * successful Register until a successful Unregister.
 *
 * Threads: the table's functions may be called from any one host thread at a time per
 * operation. onNotice and onStopComplete are called on the plug-in's worker thread
 * (onNotice also on the host thread during Start), never concurrently, while the plug-in
 * holds its lock: the host copies what it needs and does not call Register, Start, Stop or
 * Unregister from inside them. The table's functions add no lock of their own (they rely
 * on the plug-in's); the library's registry of handed-out tables has its own mutex, held
 * only for each lookup, insertion and removal.
 */
#ifndef PRESENTATION_PLUGIN_CBASED_METHODS_H
#define PRESENTATION_PLUGIN_CBASED_METHODS_H

#include "gui_sdk/src/Plugins/PresentationPluginCommon/PluginExport.h"

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C"
{
#endif

    /* One entry of the library's interface catalogue. */
    typedef struct InterfaceDescriptor
    {
        const char* name; /* NUL-terminated, e.g. "com.tovrin.wendral.presentation" */
        uint32_t version;
    } InterfaceDescriptor;

    /* The result of GetAvailableInterfaces, returned by value. */
    typedef struct InterfaceList
    {
        const InterfaceDescriptor* interfaces; /* the first entry; `count` entries follow */
        uint32_t count;
    } InterfaceList;

    /* The host's side of the C interface: receives notices and the end of a stop. `context`
     * is the host's own value, passed first to both functions; `hostContext` is the value the
     * host gave to Register; `notice` is UTF-8 XML text valid only during the call. */
    typedef struct HostPresentationCallbacks
    {
        void* context;
        void(PRESENTATION_CALL* onNotice)(void* context, uintptr_t hostContext, const char* notice);
        void(PRESENTATION_CALL* onStopComplete)(void* context, uintptr_t hostContext);
    } HostPresentationCallbacks;

    /* The host's translation service; the meaning of the three values is the host's. */
    typedef struct HostTranslatorCallbacks
    {
        void* context;
        int32_t(PRESENTATION_CALL* callA)(void* context, uint32_t a, uint32_t b, uint32_t c);
        int32_t(PRESENTATION_CALL* callB)(void* context, uint32_t a, uint32_t b, uint32_t c);
    } HostTranslatorCallbacks;

    /* The plug-in as a table of plain functions. `size` is the size of the table in bytes
     * (56 on a 32-bit target: two 32-bit words and twelve function pointers; 112 on a
     * 64-bit one). */
    typedef struct PresentationPluginCTable
    {
        uint32_t size;
        void* handle;
        bool(PRESENTATION_CALL* SupportsInterface)(void* handle, const char* interfaceName,
                                                   uint32_t version);
        /* A null callback table is refused with -6. The host tables are taken only when the
         * plug-in accepts the registration; a refused Register leaves earlier ones in place. */
        int32_t(PRESENTATION_CALL* Register)(void* handle, const char* commandLine,
                                             uintptr_t hostContext,
                                             const HostPresentationCallbacks* callbacks,
                                             const HostTranslatorCallbacks* translator);
        int32_t(PRESENTATION_CALL* Start)(void* handle);
        /* Reasons 0, 1 and 2; 3 or more is refused with -10. */
        int32_t(PRESENTATION_CALL* Stop)(void* handle, uint32_t reason);
        int32_t(PRESENTATION_CALL* Unregister)(void* handle);
        bool(PRESENTATION_CALL* IsUIEnabled)(void* handle);
        int32_t(PRESENTATION_CALL* GetIdentity)(void* handle, char* buffer, uint32_t* size);
        int32_t(PRESENTATION_CALL* GetLabel)(void* handle, char* buffer, uint32_t* size);
        int32_t(PRESENTATION_CALL* GetDisplayVersion)(void* handle, char* buffer, uint32_t* size);
        int32_t(PRESENTATION_CALL* Encrypt)(void* handle, const char* clearText, uint32_t length,
                                            char* buffer, uint32_t* size);
        int32_t(PRESENTATION_CALL* Decrypt)(void* handle, const char* hexText, uint32_t length,
                                            char* buffer, uint32_t* size);
        int32_t(PRESENTATION_CALL* EventNotification)(void* handle, const char* eventDocument);
    } PresentationPluginCTable;

    /* The library's C entry points, for a host that looks them up at run time. */
    typedef InterfaceList(PRESENTATION_CALL* GetAvailableInterfacesFunc)(void);
    typedef PresentationPluginCTable*(PRESENTATION_CALL* CreateCbasedPluginFunc)(
        const char* interfaceName);
    typedef bool(PRESENTATION_CALL* DisposeCbasedPluginFunc)(PresentationPluginCTable* table);

#ifdef __cplusplus
} /* extern "C" */

/* The object interface's entry points (C++ hosts). */
class Plugin;
extern "C"
{
    typedef Plugin*(PRESENTATION_CALL* CreatePluginFunc)(const char* interfaceName);
    typedef bool(PRESENTATION_CALL* DisposePluginFunc)(Plugin* plugin);
}
#endif

#endif /* PRESENTATION_PLUGIN_CBASED_METHODS_H */
