// The exported entry points (declared by the SDK), the interface catalogue and the library's
// logger.
#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationPluginExports.h"

#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationPluginShim.h"
#include "platform/runtime/CAppLog.h"
#include "vpn/Quorlin/Quorlin.h"

#include <string>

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

    Plugin* PRESENTATION_CALL CreatePlugin(const char* interfaceName)
    {
        if (!interfaceName)
        {
            WENDRAL_LOG(LOG_ERROR, "CreatePlugin", EXPORTS_SOURCE, "NULL interface name");
            return nullptr;
        }
        const std::string name(interfaceName);
        if (name == QUORLIN_INTERFACE_CPP)
            return new CVpnQuorlin();
        WENDRAL_LOG(LOG_ERROR, "CreatePlugin", EXPORTS_SOURCE,
                    "Wrong create method for interface '%s'", name.c_str());
        return nullptr;
    }

    bool PRESENTATION_CALL DisposePlugin(Plugin* plugin)
    {
        if (plugin)
            DestroyPluginObject(plugin); // slot 1, deleting form
        return true;
    }

    PresentationPluginCTable* PRESENTATION_CALL CreateCbasedPlugin(const char* interfaceName)
    {
        if (!interfaceName)
        {
            WENDRAL_LOG(LOG_ERROR, "CreateCbasedPlugin", EXPORTS_SOURCE, "NULL interface name");
            return nullptr;
        }
        const std::string name(interfaceName);
        if (name == QUORLIN_INTERFACE_C)
            return CreateCbasedPresentationPlugin();
        WENDRAL_LOG(LOG_ERROR, "CreateCbasedPlugin", EXPORTS_SOURCE,
                    "Wrong create method for interface '%s'", name.c_str());
        return nullptr;
    }

    bool PRESENTATION_CALL DisposeCbasedPlugin(PresentationPluginCTable* table)
    {
        return DisposeCbasedPresentationPlugin(table);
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
