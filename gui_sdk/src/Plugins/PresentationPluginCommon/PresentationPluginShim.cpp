// CPresentationPluginShim and the twelve functions of the C table.
#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationPluginShim.h"

#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationPluginExports.h"
#include "platform/runtime/CAppLog.h"
#include "platform/runtime/EntryBarrier.h"

#include <type_traits>

// Lets a host that can only call plain C functions drive a C++ presentation plug-in. The
// constructor obtains the plug-in object and the destructor gives it back; FillTable puts the
// shim's address and one static function per operation into the host's table. Host calls enter
// through those functions, which turn the handle back into the shim and forward to the plug-in. In
// the other direction the plug-in calls the shim, registered as both its callback and its
// translator, which passes the call to the host tables stored by Register and dropped by
// Unregister. If construction fails, Plugin() stays null and the creator discards the shim.
CPresentationPluginShim::CPresentationPluginShim()
{
    ::Plugin* plugin = CreatePlugin(PRESENTATION_INTERFACE_OBJECT);
    // A null from CreatePlugin casts to null as well, so a failed creation and an object of the
    // wrong type both end in the error path below.
    m_plugin = dynamic_cast<IPresentationPlugin*>(plugin);
    if (m_plugin)
    {
        WENDRAL_LOG(LOG_INFO, "CPresentationPluginShim::CPresentationPluginShim",
                    PRESENTATION_SHIM_SOURCE,
                    "Leveraging C++ Plugin interface within C based Plugin "
                    "interface shim");
        return;
    }
    // Non-null here means that an object was made but lacks the needed interface; it is given back
    // now because m_plugin, the only thing the destructor looks at, does not hold it.
    if (plugin)
        DisposePlugin(plugin);
    WENDRAL_LOG(LOG_ERROR, "CPresentationPluginShim::CPresentationPluginShim",
                PRESENTATION_SHIM_SOURCE, "CreatePlugin failed");
}

CPresentationPluginShim::~CPresentationPluginShim()
{
    // The null test matters because a shim whose construction failed is destroyed too.
    if (m_plugin && !DisposePlugin(m_plugin))
    {
        WENDRAL_LOG(LOG_ERROR, "CPresentationPluginShim::~CPresentationPluginShim",
                    PRESENTATION_SHIM_SOURCE, "DisposePlugin failed");
    }
    m_plugin = nullptr;
}

// Passes two separate host values: the callback table's own context first, then the hostContext
// given to Register. The notice text is not copied, so it is valid only during the call. Without a
// table or function the notice is dropped silently.
void CPresentationPluginShim::OnNotice(std::uintptr_t hostContext, const char* notice)
{
    if (m_hostCallbacks && m_hostCallbacks->onNotice)
        m_hostCallbacks->onNotice(m_hostCallbacks->context, hostContext, notice);
}

void CPresentationPluginShim::OnStopComplete(std::uintptr_t hostContext)
{
    if (m_hostCallbacks && m_hostCallbacks->onStopComplete)
        m_hostCallbacks->onStopComplete(m_hostCallbacks->context, hostContext);
}

// Unlike the callback table, the translator table may be null at Register; the failure then shows
// only here, as PRESENTATION_WRONG_STATE. Otherwise the host's own result is returned unchanged.
std::int32_t CPresentationPluginShim::TranslatorCallA(std::uint32_t a, std::uint32_t b,
                                                      std::uint32_t c)
{
    if (!m_hostTranslator || !m_hostTranslator->callA)
        return PRESENTATION_WRONG_STATE;
    return m_hostTranslator->callA(m_hostTranslator->context, a, b, c);
}

std::int32_t CPresentationPluginShim::TranslatorCallB(std::uint32_t a, std::uint32_t b,
                                                      std::uint32_t c)
{
    if (!m_hostTranslator || !m_hostTranslator->callB)
        return PRESENTATION_WRONG_STATE;
    return m_hostTranslator->callB(m_hostTranslator->context, a, b, c);
}

std::int32_t CPresentationPluginShim::Register(const char* commandLine, std::uintptr_t hostContext,
                                               const HostPresentationCallbacks* callbacks,
                                               const HostTranslatorCallbacks* translator)
{
    if (!callbacks)
    {
        // Every notice would be lost: refused, as the object interface refuses a null
        // callback.
        WENDRAL_LOG(LOG_ERROR, "CPresentationPluginShim::Register", PRESENTATION_SHIM_SOURCE,
                    "NULL host callback table");
        return PRESENTATION_MISSING_ARGUMENT;
    }
    // The shim stands in for both host objects, so the plug-in never sees the C tables. The
    // plug-in may use these pointers until Unregister, so the shim has to outlive the
    // registration.
    const std::int32_t rc = m_plugin->Register(commandLine, hostContext, this, this);
    // Taken only once the plug-in accepted: a refused Register (a second one, say) must
    // not replace the tables of the live registration. No notice can come during Register
    // (the worker thread starts with Start), so nothing is lost by storing them after.
    if (rc == PRESENTATION_OK)
    {
        // Only the addresses are kept, so the host must leave both tables in place until a
        // successful Unregister.
        m_hostCallbacks = callbacks;
        m_hostTranslator = translator;
    }
    return rc;
}

// Forgets the host tables only when the plug-in agrees; after a refusal the registration is still
// live and its callbacks must keep reaching the host. The tables are the host's and are not freed.
std::int32_t CPresentationPluginShim::Unregister()
{
    const std::int32_t rc = m_plugin->Unregister();
    if (rc == PRESENTATION_OK)
    {
        m_hostCallbacks = nullptr;
        m_hostTranslator = nullptr;
    }
    return rc;
}

namespace
{
// The shim behind a table's handle; a null handle is logged under the table function's
// name and line (SHIM_CALL passes them), so that the record says which call it was.
CPresentationPluginShim* ShimOf(void* handle, const char* function, int line)
{
    if (!handle)
    {
        CAppLog::LogDebugMessage(function, PRESENTATION_SHIM_SOURCE, line, LOG_ERROR,
                                 "NULL shim handle");
        return nullptr;
    }
    return static_cast<CPresentationPluginShim*>(handle);
}

// A table function's body, `call(shim)`, behind the barrier: the C host's frames cannot
// take an exception, so whatever is thrown is logged under `function` and answered with
// `failure`, as a null handle is.
template <typename Call> using ShimResult = std::invoke_result_t<Call&, CPresentationPluginShim&>;

template <typename Call>
ShimResult<Call> ShimCall(void* handle, const char* function, int line, ShimResult<Call> failure,
                          Call&& call) noexcept
{
    return wendral::RunBehindBarrier(function, PRESENTATION_SHIM_SOURCE, failure,
                                     [&]() -> ShimResult<Call>
                                     {
                                         CPresentationPluginShim* shim =
                                             ShimOf(handle, function, line);
                                         return shim ? call(*shim) : failure;
                                     });
}
#define SHIM_CALL(handle, function, failure, call)                                                 \
    ShimCall((handle), (function), __LINE__, (failure), (call))
} // namespace

// The table's functions: plain C functions, one per operation of the object interface.
extern "C"
{

    static bool PRESENTATION_CALL ShimSupportsInterface(void* handle, const char* interfaceName,
                                                        uint32_t version)
    {
        return SHIM_CALL(handle, "CPresentationPluginShim::SupportsInterface", false,
                         [&](CPresentationPluginShim& shim)
                         { return shim.Plugin()->SupportsInterface(interfaceName, version); });
    }

    static int32_t PRESENTATION_CALL ShimRegister(void* handle, const char* commandLine,
                                                  uintptr_t hostContext,
                                                  const HostPresentationCallbacks* callbacks,
                                                  const HostTranslatorCallbacks* translator)
    {
        return SHIM_CALL(handle, "CPresentationPluginShim::Register", PRESENTATION_WRONG_STATE,
                         [&](CPresentationPluginShim& shim) {
                             return shim.Register(commandLine, hostContext, callbacks, translator);
                         });
    }

    static int32_t PRESENTATION_CALL ShimStart(void* handle)
    {
        return SHIM_CALL(handle, "CPresentationPluginShim::Start", PRESENTATION_WRONG_STATE,
                         [](CPresentationPluginShim& shim) { return shim.Plugin()->Start(); });
    }

    static int32_t PRESENTATION_CALL ShimStop(void* handle, uint32_t reason)
    {
        return SHIM_CALL(handle, "CPresentationPluginShim::Stop", PRESENTATION_WRONG_STATE,
                         [reason](CPresentationPluginShim& shim)
                         {
                             if (reason > PRESENTATION_STOP_KEEP_CONNECTION)
                             {
                                 WENDRAL_LOG(LOG_ERROR, "CPresentationPluginShim::Stop",
                                             PRESENTATION_SHIM_SOURCE, "Reason out of range");
                                 return static_cast<std::int32_t>(PRESENTATION_WRONG_STATE);
                             }
                             return shim.Plugin()->Stop(reason);
                         });
    }

    static int32_t PRESENTATION_CALL ShimUnregister(void* handle)
    {
        return SHIM_CALL(handle, "CPresentationPluginShim::Unregister", PRESENTATION_WRONG_STATE,
                         [](CPresentationPluginShim& shim) { return shim.Unregister(); });
    }

    static bool PRESENTATION_CALL ShimIsUIEnabled(void* handle)
    {
        return SHIM_CALL(handle, "CPresentationPluginShim::IsUIEnabled", false,
                         [](CPresentationPluginShim& shim)
                         { return shim.Plugin()->IsUIEnabled(); });
    }

    static int32_t PRESENTATION_CALL ShimGetIdentity(void* handle, char* buffer, uint32_t* size)
    {
        return SHIM_CALL(handle, "CPresentationPluginShim::GetIdentity", PRESENTATION_WRONG_STATE,
                         [&](CPresentationPluginShim& shim)
                         { return shim.Plugin()->GetIdentity(buffer, size); });
    }

    static int32_t PRESENTATION_CALL ShimGetLabel(void* handle, char* buffer, uint32_t* size)
    {
        return SHIM_CALL(handle, "CPresentationPluginShim::GetLabel", PRESENTATION_WRONG_STATE,
                         [&](CPresentationPluginShim& shim)
                         { return shim.Plugin()->GetLabel(buffer, size); });
    }

    static int32_t PRESENTATION_CALL ShimGetDisplayVersion(void* handle, char* buffer,
                                                           uint32_t* size)
    {
        return SHIM_CALL(handle, "CPresentationPluginShim::GetDisplayVersion",
                         PRESENTATION_WRONG_STATE,
                         [&](CPresentationPluginShim& shim)
                         { return shim.Plugin()->GetDisplayVersion(buffer, size); });
    }

    static int32_t PRESENTATION_CALL ShimEncrypt(void* handle, const char* clearText,
                                                 uint32_t length, char* buffer, uint32_t* size)
    {
        return SHIM_CALL(handle, "CPresentationPluginShim::Encrypt", PRESENTATION_WRONG_STATE,
                         [&](CPresentationPluginShim& shim)
                         { return shim.Plugin()->Encrypt(clearText, length, buffer, size); });
    }

    static int32_t PRESENTATION_CALL ShimDecrypt(void* handle, const char* hexText, uint32_t length,
                                                 char* buffer, uint32_t* size)
    {
        return SHIM_CALL(handle, "CPresentationPluginShim::Decrypt", PRESENTATION_WRONG_STATE,
                         [&](CPresentationPluginShim& shim)
                         { return shim.Plugin()->Decrypt(hexText, length, buffer, size); });
    }

    static int32_t PRESENTATION_CALL ShimEventNotification(void* handle, const char* eventDocument)
    {
        return SHIM_CALL(handle, "CPresentationPluginShim::EventNotification",
                         PRESENTATION_WRONG_STATE,
                         [&](CPresentationPluginShim& shim)
                         { return shim.Plugin()->EventNotification(eventDocument); });
    }

} // extern "C"

// Does not transfer ownership by itself: the creator releases its hold on the shim afterwards, and
// disposal recovers the shim from the handle. A new operation needs a table field, a function
// above and an assignment here; one left out stays null in the zeroed table the creator supplies.
void CPresentationPluginShim::FillTable(PresentationPluginCTable& table)
{
    // On a 32-bit target 4 + 4 + 12 * 4 = 56; on a 64-bit one 4, 4 of padding, 8 and 12 * 8 make
    // 112.
    table.size = static_cast<std::uint32_t>(sizeof(PresentationPluginCTable));
    // Stored as a CPresentationPluginShim pointer, the exact type that ShimOf and the disposal
    // code cast back to; a base class pointer could have a different address.
    table.handle = this;
    table.SupportsInterface = ShimSupportsInterface;
    table.Register = ShimRegister;
    table.Start = ShimStart;
    table.Stop = ShimStop;
    table.Unregister = ShimUnregister;
    table.IsUIEnabled = ShimIsUIEnabled;
    table.GetIdentity = ShimGetIdentity;
    table.GetLabel = ShimGetLabel;
    table.GetDisplayVersion = ShimGetDisplayVersion;
    table.Encrypt = ShimEncrypt;
    table.Decrypt = ShimDecrypt;
    table.EventNotification = ShimEventNotification;
}
