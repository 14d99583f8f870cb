// Loading the plug-in and the two ways of driving it; see PluginLoader.h.
#include "tools/quorlin-host/PluginLoader.h"

#include "gui_sdk/src/Plugins/PresentationPluginCommon/IPresentationPlugin.h"
#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationPluginExports.h"

#include <cstring>

namespace
{
// The object interface: every operation is a virtual call on the module.
class CObjectPlugin final : public IHostPlugin
{
public:
    CObjectPlugin(IPresentationPlugin* plugin, DisposePluginFunc dispose, CHostCallbacks& callbacks)
        : m_plugin(plugin), m_dispose(dispose), m_callbacks(callbacks)
    {
    }
    // Destroying the wrapper does not give the plug-in back to the library; only Dispose does.
    ~CObjectPlugin() override = default;

    const char* InterfaceName() const override { return PRESENTATION_INTERFACE_OBJECT; }
    bool SupportsInterface(const char* name, std::uint32_t version) override
    {
        return m_plugin && m_plugin->SupportsInterface(name, version);
    }
    std::int32_t Register(const char* commandLine, std::uintptr_t hostContext) override
    {
        if (!m_plugin)
            return PRESENTATION_WRONG_STATE;
        return m_plugin->Register(commandLine, hostContext, &m_callbacks, &m_callbacks);
    }
    std::int32_t Start() override
    {
        return m_plugin ? m_plugin->Start() : PRESENTATION_WRONG_STATE;
    }
    std::int32_t Stop(std::uint32_t reason) override
    {
        return m_plugin ? m_plugin->Stop(reason) : PRESENTATION_WRONG_STATE;
    }
    std::int32_t Unregister() override
    {
        return m_plugin ? m_plugin->Unregister() : PRESENTATION_WRONG_STATE;
    }
    bool IsUIEnabled() override { return m_plugin && m_plugin->IsUIEnabled(); }
    std::int32_t GetIdentity(char* buffer, std::uint32_t* size) override
    {
        return m_plugin ? m_plugin->GetIdentity(buffer, size) : PRESENTATION_WRONG_STATE;
    }
    std::int32_t GetLabel(char* buffer, std::uint32_t* size) override
    {
        return m_plugin ? m_plugin->GetLabel(buffer, size) : PRESENTATION_WRONG_STATE;
    }
    std::int32_t GetDisplayVersion(char* buffer, std::uint32_t* size) override
    {
        return m_plugin ? m_plugin->GetDisplayVersion(buffer, size) : PRESENTATION_WRONG_STATE;
    }
    std::int32_t Encrypt(const char* clearText, std::uint32_t length, char* buffer,
                         std::uint32_t* size) override
    {
        return m_plugin ? m_plugin->Encrypt(clearText, length, buffer, size)
                        : PRESENTATION_WRONG_STATE;
    }
    std::int32_t Decrypt(const char* hexText, std::uint32_t length, char* buffer,
                         std::uint32_t* size) override
    {
        return m_plugin ? m_plugin->Decrypt(hexText, length, buffer, size)
                        : PRESENTATION_WRONG_STATE;
    }
    std::int32_t EventNotification(const char* eventDocument) override
    {
        return m_plugin ? m_plugin->EventNotification(eventDocument) : PRESENTATION_WRONG_STATE;
    }
    bool Dispose() override
    {
        if (!m_plugin)
            return false;
        Plugin* plugin = m_plugin;
        m_plugin = nullptr;
        return m_dispose(plugin);
    }

private:
    IPresentationPlugin* m_plugin; // the library's, until Dispose
    DisposePluginFunc m_dispose;
    CHostCallbacks& m_callbacks;
};

// The C interface: every operation is a function of the table, with its handle first.
class CTablePlugin final : public IHostPlugin
{
public:
    CTablePlugin(PresentationPluginCTable* table, DisposeCbasedPluginFunc dispose,
                 CHostCallbacks& callbacks)
        : m_table(table), m_dispose(dispose), m_callbacks(callbacks)
    {
    }
    ~CTablePlugin() override = default;

    const char* InterfaceName() const override { return PRESENTATION_INTERFACE_C; }
    bool SupportsInterface(const char* name, std::uint32_t version) override
    {
        return m_table && m_table->SupportsInterface(m_table->handle, name, version);
    }
    std::int32_t Register(const char* commandLine, std::uintptr_t hostContext) override
    {
        if (!m_table)
            return PRESENTATION_WRONG_STATE;
        return m_table->Register(m_table->handle, commandLine, hostContext,
                                 m_callbacks.CCallbacks(), m_callbacks.CTranslator());
    }
    std::int32_t Start() override
    {
        return m_table ? m_table->Start(m_table->handle) : PRESENTATION_WRONG_STATE;
    }
    std::int32_t Stop(std::uint32_t reason) override
    {
        return m_table ? m_table->Stop(m_table->handle, reason) : PRESENTATION_WRONG_STATE;
    }
    std::int32_t Unregister() override
    {
        return m_table ? m_table->Unregister(m_table->handle) : PRESENTATION_WRONG_STATE;
    }
    bool IsUIEnabled() override { return m_table && m_table->IsUIEnabled(m_table->handle); }
    std::int32_t GetIdentity(char* buffer, std::uint32_t* size) override
    {
        return m_table ? m_table->GetIdentity(m_table->handle, buffer, size)
                       : PRESENTATION_WRONG_STATE;
    }
    std::int32_t GetLabel(char* buffer, std::uint32_t* size) override
    {
        return m_table ? m_table->GetLabel(m_table->handle, buffer, size)
                       : PRESENTATION_WRONG_STATE;
    }
    std::int32_t GetDisplayVersion(char* buffer, std::uint32_t* size) override
    {
        return m_table ? m_table->GetDisplayVersion(m_table->handle, buffer, size)
                       : PRESENTATION_WRONG_STATE;
    }
    std::int32_t Encrypt(const char* clearText, std::uint32_t length, char* buffer,
                         std::uint32_t* size) override
    {
        return m_table ? m_table->Encrypt(m_table->handle, clearText, length, buffer, size)
                       : PRESENTATION_WRONG_STATE;
    }
    std::int32_t Decrypt(const char* hexText, std::uint32_t length, char* buffer,
                         std::uint32_t* size) override
    {
        return m_table ? m_table->Decrypt(m_table->handle, hexText, length, buffer, size)
                       : PRESENTATION_WRONG_STATE;
    }
    std::int32_t EventNotification(const char* eventDocument) override
    {
        return m_table ? m_table->EventNotification(m_table->handle, eventDocument)
                       : PRESENTATION_WRONG_STATE;
    }
    bool Dispose() override
    {
        if (!m_table)
            return false;
        PresentationPluginCTable* table = m_table;
        m_table = nullptr;
        return m_dispose(table);
    }

    // A table this host can use: the size it claims covers every function, and none is
    // missing.
    static bool IsComplete(const PresentationPluginCTable& t)
    {
        // The size is tested first, and && stops there when it is too small, so the fields of a
        // shorter table are never read. A larger size is accepted; whatever follows the known
        // functions is ignored.
        return t.size >= sizeof(PresentationPluginCTable) && t.SupportsInterface && t.Register &&
               t.Start && t.Stop && t.Unregister && t.IsUIEnabled && t.GetIdentity && t.GetLabel &&
               t.GetDisplayVersion && t.Encrypt && t.Decrypt && t.EventNotification;
    }

private:
    PresentationPluginCTable* m_table; // the library's, until Dispose
    DisposeCbasedPluginFunc m_dispose;
    CHostCallbacks& m_callbacks;
};

// F must be the export's real type, since calling a function through a wrong type is undefined. A
// null pointer stays null, so callers can test the converted result.
template <typename F> F As(CSharedLibrary::Function f)
{
    return reinterpret_cast<F>(f);
}

// True when the library's catalogue offers `name` at version 1.
bool Offers(GetAvailableInterfacesFunc getInterfaces, const char* name)
{
    const InterfaceList list = getInterfaces();
    if (!list.interfaces)
        return false;
    for (std::uint32_t i = 0; i < list.count; ++i)
    {
        const InterfaceDescriptor& d = list.interfaces[i];
        if (d.name && std::strcmp(d.name, name) == 0 && d.version == 1)
            return true;
    }
    return false;
}

// The library's create and dispose functions of one interface; false (with `error`) when
// either is missing.
template <typename Create, typename Dispose>
bool FindEntryPoints(CSharedLibrary& library, const char* createName, Create& create,
                     const char* disposeName, Dispose& dispose, std::string& error)
{
    create = As<Create>(library.Find(createName));
    dispose = As<Dispose>(library.Find(disposeName));
    if (create && dispose)
        return true;
    error = library.Error();
    return false;
}

// No plug-in: the create function gave none.
std::unique_ptr<IHostPlugin> NullFrom(const char* createName, const char* name, std::string& error)
{
    error = std::string(createName) + " returned null for " + name;
    return nullptr;
}

// The plug-in through CreatePlugin; null (with `error`) when the library cannot make one.
std::unique_ptr<IHostPlugin> CreateObjectPlugin(CSharedLibrary& library, CHostCallbacks& callbacks,
                                                std::string& error)
{
    const char* name = PRESENTATION_INTERFACE_OBJECT;
    CreatePluginFunc create = nullptr;
    DisposePluginFunc dispose = nullptr;
    if (!FindEntryPoints(library, "CreatePlugin", create, "DisposePlugin", dispose, error))
        return nullptr;
    ::Plugin* plugin = create(name);
    if (!plugin)
        return NullFrom("CreatePlugin", name, error);
    if (!plugin->SupportsInterface(name, 1))
    {
        dispose(plugin);
        error = std::string("the plug-in does not support ") + name;
        return nullptr;
    }
    // The object answered for the presentation interface, which every presentation
    // plug-in derives from Plugin without multiple inheritance: the downcast holds.
    return std::make_unique<CObjectPlugin>(static_cast<IPresentationPlugin*>(plugin), dispose,
                                           callbacks);
}

// The plug-in through CreateCbasedPlugin; null (with `error`) when the library cannot make
// one or its table is incomplete.
std::unique_ptr<IHostPlugin> CreateTablePlugin(CSharedLibrary& library, CHostCallbacks& callbacks,
                                               std::string& error)
{
    const char* name = PRESENTATION_INTERFACE_C;
    CreateCbasedPluginFunc create = nullptr;
    DisposeCbasedPluginFunc dispose = nullptr;
    if (!FindEntryPoints(library, "CreateCbasedPlugin", create, "DisposeCbasedPlugin", dispose,
                         error))
        return nullptr;
    PresentationPluginCTable* table = create(name);
    if (!table)
        return NullFrom("CreateCbasedPlugin", name, error);
    if (!CTablePlugin::IsComplete(*table))
    {
        dispose(table);
        error = "the C function table is incomplete (size " + std::to_string(table->size) + ")";
        return nullptr;
    }
    return std::make_unique<CTablePlugin>(table, dispose, callbacks);
}
} // namespace

CPluginLoader::~CPluginLoader()
{
    // The library stays loaded until the process ends (see PluginLoader.h).
    m_library.Abandon();
}

std::string CPluginLoader::DefaultLibraryPath()
{
    // On Linux, a host in /opt/host gives /opt/host/libomt_vpnquorlin.so. When the folder is
    // unknown, the bare file name is left and the system's own library search applies.
    return hostplatform::JoinPath(hostplatform::ExecutableFolder(),
                                  hostplatform::SharedLibraryFileName("omt_vpnquorlin"));
}

bool CPluginLoader::Load(const std::string& path, PluginInterface which, CHostCallbacks& callbacks,
                         std::string& error)
{
    if (m_plugin)
    {
        error = "a plug-in is already loaded";
        return false;
    }
    if (!m_library.IsOpen() && !m_library.Open(path))
    {
        error = "cannot load " + path + ": " + m_library.Error();
        return false;
    }
    auto getInterfaces = As<GetAvailableInterfacesFunc>(m_library.Find("GetAvailableInterfaces"));
    if (!getInterfaces)
    {
        error = m_library.Error();
        return false;
    }
    const char* name =
        which == PluginInterface::Cpp ? PRESENTATION_INTERFACE_OBJECT : PRESENTATION_INTERFACE_C;
    if (!Offers(getInterfaces, name))
    {
        error = std::string("the library does not offer ") + name;
        return false;
    }
    m_plugin = which == PluginInterface::Cpp ? CreateObjectPlugin(m_library, callbacks, error)
                                             : CreateTablePlugin(m_library, callbacks, error);
    return m_plugin != nullptr;
}

bool CPluginLoader::Dispose()
{
    if (!m_plugin)
        return false;
    // The answer is kept before the wrapper is dropped. The wrapper goes even when the answer is
    // false, so Load can be called again, while the library itself stays open.
    const bool ok = m_plugin->Dispose();
    m_plugin.reset();
    return ok;
}
