// The exported entry points (declared by the SDK), the interface catalogue and the library's
// logger.
#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationPluginExports.h"

#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationPluginShim.h"
#include "platform/runtime/CAppLog.h"
#include "platform/runtime/EntryBarrier.h"
#include "vpn/Quorlin/Quorlin.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace
{
constexpr const char* EXPORTS_SOURCE = "vpn/Quorlin/QuorlinPluginExports";

// The library's logger, constructed when the library is loaded.
CAppLog g_appLog("omt_vpnquorlin");

const InterfaceDescriptor g_interfaces[] = {
    {QUORLIN_INTERFACE_CPP, 1},
    {QUORLIN_INTERFACE_C, 1},
};

// The body of a creation export (`function`): `make` for the interface `wanted`; null, logged,
// for a null or another name, and for anything thrown inside.
template <typename T, typename Make>
T* CreateFor(const char* function, const char* interfaceName, const char* wanted, Make make)
{
    return wendral::RunBehindBarrier(
        function, EXPORTS_SOURCE, static_cast<T*>(nullptr),
        [function, interfaceName, wanted, &make]() -> T*
        {
            if (!interfaceName)
            {
                WENDRAL_LOG(LOG_ERROR, function, EXPORTS_SOURCE, "NULL interface name");
                return nullptr;
            }
            if (std::strcmp(interfaceName, wanted) == 0)
                return make();
            WENDRAL_LOG(LOG_ERROR, function, EXPORTS_SOURCE,
                        "Wrong create method for interface '%s'", interfaceName);
            return nullptr;
        });
}
} // namespace

extern "C"
{

    InterfaceList PRESENTATION_CALL GetAvailableInterfaces(void)
    {
        InterfaceList list;
        list.interfaces = g_interfaces;
        list.count = static_cast<uint32_t>(sizeof(g_interfaces) / sizeof(g_interfaces[0]));
        return list;
    }

    // Each export is an entry from the host, whose run-time library is not ours: nothing
    // thrown inside leaves it. A plug-in that cannot be made (memory running out) is
    // answered with null, as any other creation that fails.
    Plugin* PRESENTATION_CALL CreatePlugin(const char* interfaceName)
    {
        return CreateFor<Plugin>("CreatePlugin", interfaceName, QUORLIN_INTERFACE_CPP,
                                 [] { return new CVpnQuorlin(); });
    }

    bool PRESENTATION_CALL DisposePlugin(Plugin* plugin)
    {
        // The module's destructor throws nothing; the barrier covers any other plug-in.
        return wendral::RunBehindBarrier("DisposePlugin", EXPORTS_SOURCE, false,
                                         [plugin]
                                         {
                                             if (plugin)
                                                 DestroyPluginObject(plugin); // slot 1, deleting
                                             return true;
                                         });
    }

    PresentationPluginCTable* PRESENTATION_CALL CreateCbasedPlugin(const char* interfaceName)
    {
        return CreateFor<PresentationPluginCTable>("CreateCbasedPlugin", interfaceName,
                                                   QUORLIN_INTERFACE_C,
                                                   [] { return CreateCbasedPresentationPlugin(); });
    }

    bool PRESENTATION_CALL DisposeCbasedPlugin(PresentationPluginCTable* table)
    {
        return wendral::RunBehindBarrier("DisposeCbasedPlugin", EXPORTS_SOURCE, false,
                                         [table]
                                         { return DisposeCbasedPresentationPlugin(table); });
    }

} // extern "C"

#if defined(_WIN32) && !defined(PRESENTATION_PLUGIN_STATIC)
// Process and thread attach and detach need nothing: the statics above are constructed by
// the run-time library before this is called.
BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD /*reason*/, LPVOID /*reserved*/)
{
    return TRUE;
}
#endif
