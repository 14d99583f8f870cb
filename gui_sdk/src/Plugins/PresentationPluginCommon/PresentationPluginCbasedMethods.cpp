// The C-based plug-in's creation and disposal, and the registry of the tables handed out.
#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationPluginShim.h"

#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationPluginExports.h"

#include "platform/runtime/CAppLog.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace
{
constexpr const char* C_INTERFACE = PRESENTATION_INTERFACE_C;

// Every table handed out, by address, with its interface name. The mutex is held for
// each lookup, insertion and removal and for nothing else.
struct TableRegistry
{
    std::mutex mutex;
    std::map<const PresentationPluginCTable*, std::string> tables;
};

TableRegistry& Registry()
{
    // Never destroyed: a host may dispose of a table from its own static destructors.
    static TableRegistry* registry = new TableRegistry();
    return *registry;
}
} // namespace

PresentationPluginCTable* CreateCbasedPresentationPlugin()
{
    auto shim = std::make_unique<CPresentationPluginShim>();
    if (!shim->Plugin())
    {
        WENDRAL_LOG(LOG_ERROR, "CreateCbasedPresentationPlugin", PRESENTATION_CBASED_SOURCE,
                    "Creation of Presentation C Plugin failed");
        return nullptr;
    }
    auto table = std::make_unique<PresentationPluginCTable>();
    shim->FillTable(*table);
    WENDRAL_LOG(LOG_INFO, "CreateCbasedPresentationPlugin", PRESENTATION_CBASED_SOURCE,
                "Created C Plugin interface '%s'", C_INTERFACE);
    {
        // Everything that can run out of memory comes before the hand-over: a creation that
        // throws leaves no table and no shim behind.
        TableRegistry& registry = Registry();
        std::lock_guard<std::mutex> guard(registry.mutex);
        registry.tables.emplace(table.get(), C_INTERFACE); // an existing entry is kept
    }
    shim.release(); // now owned through the table's handle
    return table.release();
}

bool DisposeCbasedPresentationPlugin(PresentationPluginCTable* table)
{
    std::string name;
    bool found = false;
    {
        TableRegistry& registry = Registry();
        std::lock_guard<std::mutex> guard(registry.mutex);
        const auto it = registry.tables.find(table);
        if (it != registry.tables.end())
        {
            name = std::move(it->second); // no copy: nothing here can run out of memory
            registry.tables.erase(it);
            found = true;
        }
    }
    if (!found)
    {
        WENDRAL_LOG(LOG_ERROR, "DisposeCbasedPresentationPlugin", PRESENTATION_CBASED_SOURCE,
                    "Unrecognized C Plugin: %p", static_cast<const void*>(table));
        return false;
    }
    if (name != C_INTERFACE)
    {
        WENDRAL_LOG(LOG_ERROR, "DisposeCbasedPresentationPlugin", PRESENTATION_CBASED_SOURCE,
                    "Unrecognized interface '%s' for C Plugin: %p", name.c_str(),
                    static_cast<const void*>(table));
        return false;
    }
    std::unique_ptr<PresentationPluginCTable> owned(table);
    std::unique_ptr<CPresentationPluginShim> shim(
        static_cast<CPresentationPluginShim*>(owned->handle));
    owned.reset();
    shim.reset();
    WENDRAL_LOG(LOG_INFO, "DisposeCbasedPresentationPlugin", PRESENTATION_CBASED_SOURCE,
                "Disposed C Plugin for interface '%s'", name.c_str());
    return true;
}
