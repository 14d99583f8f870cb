// Loading the plug-in library at run time and driving the plug-in through the interface
// the user picked: the object interface (CreatePlugin, "cpp") or the C function table
// (CreateCbasedPlugin, "c"). Both are offered to the rest of the host as one IHostPlugin,
// whose operations are the contract's, with the same arguments and result codes.
//
// Ownership and lifetime: CPluginLoader owns the IHostPlugin it made. Dispose hands the
// plug-in back to the library (DisposePlugin or DisposeCbasedPlugin). The library, once
// loaded, stays loaded until the process ends, as with most hosts: whatever the library
// keeps for its whole life (its registry of C tables) stays valid, and a plug-in that
// could not be taken back never loses its code. A later Load uses the same library. The
// callbacks given to Load must outlive the plug-in.
// Threads: host thread. Encrypt, Decrypt, the identity queries and IsUIEnabled may also be
// called from any other host thread (the plug-in takes no lock for them).
#pragma once

#include "tools/quorlin-host/HostCallbacks.h"
#include "tools/quorlin-host/HostPlatform.h"

#include <cstdint>
#include <memory>
#include <string>

class IHostPlugin
{
public:
    virtual ~IHostPlugin() = default;

    // The interface name this plug-in was created for.
    virtual const char* InterfaceName() const = 0;

    virtual bool SupportsInterface(const char* name, std::uint32_t version) = 0;
    // The callbacks are the ones given to CPluginLoader::Load.
    virtual std::int32_t Register(const char* commandLine, std::uintptr_t hostContext) = 0;
    virtual std::int32_t Start() = 0;
    virtual std::int32_t Stop(std::uint32_t reason) = 0;
    virtual std::int32_t Unregister() = 0;
    virtual bool IsUIEnabled() = 0;
    virtual std::int32_t GetIdentity(char* buffer, std::uint32_t* size) = 0;
    virtual std::int32_t GetLabel(char* buffer, std::uint32_t* size) = 0;
    virtual std::int32_t GetDisplayVersion(char* buffer, std::uint32_t* size) = 0;
    virtual std::int32_t Encrypt(const char* clearText, std::uint32_t length, char* buffer,
                                 std::uint32_t* size) = 0;
    virtual std::int32_t Decrypt(const char* hexText, std::uint32_t length, char* buffer,
                                 std::uint32_t* size) = 0;
    virtual std::int32_t EventNotification(const char* eventDocument) = 0;
    // Hands the plug-in back to the library; the result of the library's dispose
    // function. No operation may be called afterwards.
    virtual bool Dispose() = 0;
};

enum class PluginInterface
{
    Cpp, // PRESENTATION_INTERFACE_OBJECT through CreatePlugin
    C    // PRESENTATION_INTERFACE_C through CreateCbasedPlugin
};

class CPluginLoader
{
public:
    CPluginLoader() = default;
    ~CPluginLoader();
    CPluginLoader(const CPluginLoader&) = delete;
    CPluginLoader& operator=(const CPluginLoader&) = delete;

    // The plug-in library beside the running executable.
    static std::string DefaultLibraryPath();

    // Loads the library at `path` and creates a plug-in through `which`. False, with
    // `error` telling why, when the library, an export or the plug-in is missing.
    bool Load(const std::string& path, PluginInterface which, CHostCallbacks& callbacks,
              std::string& error);
    // Null until Load succeeded and after Dispose.
    IHostPlugin* Plugin() const { return m_plugin.get(); }
    // Hands the plug-in back to the library; the result of its dispose function.
    bool Dispose();

private:
    CSharedLibrary m_library;
    std::unique_ptr<IHostPlugin> m_plugin;
};
