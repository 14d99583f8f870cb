// The presentation contract between a host and a presentation plug-in.
//
// Order of calls (the plug-in may rely on it): Register, Start, any number of
// EventNotification, Stop, then - after OnStopComplete has been received and has
// returned - Unregister from a thread other than the plug-in's worker thread, and
// DisposePlugin. Out-of-order calls return a negative code and change nothing (except
// Unregister without a completed Stop and disposal before Unregister, which force a stop).
//
// Threads: a host may call from any one thread at a time per operation (host thread). The
// identity queries, IsUIEnabled, Encrypt, Decrypt and the extension slots take no lock and
// may be called at any time after creation.
//
// Ownership and lifetime: the plug-in object is made by CreatePlugin and released by the
// host with DisposePlugin. The host's IPresentationCB and ITranslator stay the host's: the
// plug-in borrows them from Register until Unregister. Texts passed in are copied before
// the call returns; texts passed out are valid only during the callback.
//
// Locks: Register, Start, Stop, Unregister and EventNotification run under the plug-in's
// own re-entrant lock, which is also held while it calls OnNotice and OnStopComplete; the
// other operations take no lock.
//
// Result codes: see PresentationResult below. Text buffers follow one protocol: with a null
// buffer or a size smaller than needed, the needed size (NUL included) is stored and -3
// returned; otherwise the text is copied, 0 returned and the size left unchanged.
//
// Binary interface. The slots of IPresentationPluginV3 are the same on every target (16,
// in this order): 0 SupportsInterface, 1 the destructor, deleting form (Plugin.h),
// 2 Register, 3 Start, 4 Stop, 5 Unregister, 6 IsUIEnabled, 7 GetIdentity, 8 GetLabel,
// 9 GetDisplayVersion, 10 Encrypt, 11 Decrypt, 12 EventNotification (slots 0-12:
// IPresentationPlugin), 13 ExtensionQuery, 14 ExtensionRequest (IPresentationPluginV2),
// 15 ExtensionCall (IPresentationPluginV3). On 32-bit Windows every operation is
// __thiscall (`this` in ECX, arguments on the stack, popped by the callee), results come
// back in EAX (bool in AL), and slot 1 is the scalar deleting destructor that a Windows C++
// compiler expects, so a host built by MSVC or by MinGW may call the object directly. The
// interfaces hold no data and pass no standard-library type. A host written in another
// language, or built by a compiler whose C++ layout differs, uses the C interface
// (PresentationPluginCbasedMethods.h) instead, whose functions are plain __cdecl.
//
// Shipping: on 32-bit Windows the plug-in DLL carries its own C++ runtime and imports only
// system DLLs and the platform libraries beside it (libwendral_runtime.dll, libvpnapi.dll,
// libdatacrypt.dll); no MinGW runtime DLL ships with it. No exception leaves the plug-in.
#pragma once

#include "gui_sdk/src/Plugins/PresentationPluginCommon/IPresentationCB.h"
#include "gui_sdk/src/Plugins/PresentationPluginCommon/ITranslator.h"
#include "gui_sdk/src/Plugins/PresentationPluginCommon/Plugin.h"

#include <cstdint>

// Result codes of the contract.
enum PresentationResult : std::int32_t
{
    PRESENTATION_OK = 0,
    PRESENTATION_THREAD_NOT_STARTED = -1, // Start: the worker thread could not be started
    PRESENTATION_NOT_SUPPORTED = -2,
    PRESENTATION_BUFFER_TOO_SMALL = -3, // needed size stored through the size pointer
    PRESENTATION_NULL_POINTER = -4,     // Register command line, ExtensionCall
    PRESENTATION_MISSING_ARGUMENT = -6, // Register callback, event text; no data protection
    PRESENTATION_NOT_REGISTERED = -8,   // Start before Register
    PRESENTATION_ALREADY_REGISTERED = -9,
    PRESENTATION_WRONG_STATE = -10 // out of order, or a called service failed
};

// Stop reasons.
constexpr std::uint32_t PRESENTATION_STOP_DISCONNECT = 0;         // disconnect with reason 0
constexpr std::uint32_t PRESENTATION_STOP_DISCONNECT_REASON1 = 1; // disconnect with reason 1
constexpr std::uint32_t PRESENTATION_STOP_KEEP_CONNECTION = 2;    // leave the tunnel alone

class IPresentationPlugin : public Plugin
{
public:
    // The command line holds the words "-connect HOST", "-connectparam VALUE", "-sbl",
    // "-autolaunched", "-nic", "-lockprofile" separated by single spaces. The callback must
    // stay valid until Unregister has returned; `hostContext` is passed back on every call.
    virtual std::int32_t Register(const char* commandLine, std::uintptr_t hostContext,
                                  IPresentationCB* callback, ITranslator* translator) = 0;
    // Attaches to the VPN client and sends the setup notice (on the calling thread).
    virtual std::int32_t Start() = 0;
    // Returns before the stop is complete; OnStopComplete reports the end.
    virtual std::int32_t Stop(std::uint32_t reason) = 0;
    virtual std::int32_t Unregister() = 0;
    virtual bool IsUIEnabled() = 0;
    virtual std::int32_t GetIdentity(char* buffer, std::uint32_t* size) = 0;
    virtual std::int32_t GetLabel(char* buffer, std::uint32_t* size) = 0;
    virtual std::int32_t GetDisplayVersion(char* buffer, std::uint32_t* size) = 0;
    // Protects a UTF-8 text: the result is hex text. `length` is not used.
    virtual std::int32_t Encrypt(const char* clearText, std::uint32_t length, char* buffer,
                                 std::uint32_t* size) = 0;
    // Turns a protected (hex) text of `length` characters back into UTF-8 clear text.
    virtual std::int32_t Decrypt(const char* hexText, std::uint32_t length, char* buffer,
                                 std::uint32_t* size) = 0;
    // Copies one event document and returns at once; it is handled on the worker thread in
    // order of arrival.
    virtual std::int32_t EventNotification(const char* eventDocument) = 0;

#if PRESENTATION_SCALAR_DELETING_SLOT
protected:
    ~IPresentationPlugin() = default; // destroyed through slot 1
#endif
};

class IPresentationPluginV2 : public IPresentationPlugin
{
public:
    virtual bool ExtensionQuery() = 0;
    virtual std::int32_t ExtensionRequest(std::uint32_t a, std::uint32_t b) = 0;

#if PRESENTATION_SCALAR_DELETING_SLOT
protected:
    ~IPresentationPluginV2() = default;
#endif
};

class IPresentationPluginV3 : public IPresentationPluginV2
{
public:
    virtual std::int32_t ExtensionCall(void* data) = 0;

#if PRESENTATION_SCALAR_DELETING_SLOT
protected:
    ~IPresentationPluginV3() = default;
#endif
};
