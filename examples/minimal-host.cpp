// A minimal host of a presentation plug-in, in C++, through the plug-in's object interface.
//
//   minimal-host-cpp PLUGIN [HOST]
//
// loads the plug-in library PLUGIN, registers, starts, prints every notice it receives,
// presses the Connect button (connecting to HOST, if given), and plays the sign-in that the
// simulated VPN client shipped beside the plug-in asks for (its demo profile): accepts the
// login banner, signs in as demo with the password demo, waits for the statistics,
// disconnects; then stops, waits for the stop to complete, unregisters and disposes of the
// plug-in. Exit code 0 when every step succeeded. A VPN client that shows no banner
// (WENDRAL_VPNAPI_PROFILE=none) ends the story after Connect.
// minimal-host.c does the same through the C function table.
//
// What a host must know, in the order this file meets it:
// - The library is loaded at run time; nothing of it is linked in. The host needs only the
//   SDK's headers and the entry points' names.
// - The object interface is a C++ class layout: use it from a compiler that lays out classes
//   as the plug-in's does (on 32-bit Windows: MSVC or MinGW, __thiscall operations, slot 1
//   the scalar deleting destructor). Any other host uses the C table.
// - CreatePlugin(PRESENTATION_INTERFACE_OBJECT) gives a Plugin. Ask it SupportsInterface
//   before using it as an IPresentationPlugin; it belongs to the host until DisposePlugin,
//   which frees it with the library's own allocator (never `delete` it).
// - The host's IPresentationCB and ITranslator objects stay valid from Register until
//   Unregister. Notices arrive on the plug-in's worker thread (during Start on the calling
//   thread), never two at a time, while the plug-in holds its lock: copy what you need,
//   and do not call Register, Start, Stop or Unregister from inside a callback.
// - Stop returns at once; OnStopComplete reports the end, on the plug-in's worker thread.
//   Unregister comes after it, from another thread (here: the main thread).
// - No exception crosses the boundary in either direction: the callbacks must not throw.
#include "gui_sdk/src/Plugins/PresentationPluginCommon/IPresentationPlugin.h"
#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationBuffer.h"
#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationPluginExports.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace
{

// The plug-in library, loaded at run time. It stays loaded until the process ends, as hosts
// usually keep it: a library that is unloaded while its threads run takes the process down.
class CLibrary
{
public:
    bool Open(const char* path)
    {
#if defined(_WIN32)
        // The plug-in's own folder is searched for the libraries it needs.
        m_handle = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
#else
        m_handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
        return m_handle != nullptr;
    }

    std::string Error() const
    {
#if defined(_WIN32)
        return "error " + std::to_string(GetLastError());
#else
        const char* text = dlerror();
        return text ? text : "unknown error";
#endif
    }

    // The export `name` as a function pointer of type `Function`, or null.
    template <typename Function> Function Find(const char* name) const
    {
#if defined(_WIN32)
        return reinterpret_cast<Function>(
            reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_handle), name)));
#else
        return reinterpret_cast<Function>(dlsym(m_handle, name));
#endif
    }

private:
    void* m_handle = nullptr;
};

// The host's side of the contract: receives notices and the end of the stop.
class CHost final : public IPresentationCB, public ITranslator
{
public:
    // [worker thread; holds the plug-in's lock] (or the host thread in Start) The text is
    // valid only during this call.
    void OnNotice(std::uintptr_t hostContext, const char* notice) override
    {
        (void)hostContext;
        std::printf("---- notice %d\n%s\n", ++m_notices, notice);
        std::fflush(stdout);
        Watch(notice);
    }

    // [worker thread; holds the plug-in's lock] Wakes the main thread, which then unregisters.
    void OnStopComplete(std::uintptr_t hostContext) override
    {
        (void)hostContext;
        std::printf("---- stop complete\n");
        std::fflush(stdout);
        const std::lock_guard<std::mutex> hold(m_lock);
        m_stopped = true;
        m_stop.notify_all();
    }

    // The host's translation service; the VPN plug-in never calls it.
    std::int32_t TranslatorCallA(std::uint32_t, std::uint32_t, std::uint32_t) override
    {
        return PRESENTATION_NOT_SUPPORTED;
    }
    std::int32_t TranslatorCallB(std::uint32_t, std::uint32_t, std::uint32_t) override
    {
        return PRESENTATION_NOT_SUPPORTED;
    }

    // [host thread; no lock] True when OnStopComplete came within `limit`.
    bool WaitForStop(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_stop.wait_for(hold, limit, [this] { return m_stopped; });
    }

    // Callbacks never overlap, so a plain count suffices until the stop is complete.
    int Notices() const { return m_notices; }

    // What the notices have shown so far: the story's milestones.
    std::atomic<bool> banner{false}, signIn{false}, statistics{false}, disconnected{false};

private:
    // The notices this host waits for, by a piece of their text (a real host parses the
    // XML).
    void Watch(const char* notice)
    {
        if (std::strstr(notice, "id=\"banner_popup\" type=\"banner\""))
            banner = true;
        if (std::strstr(notice, "id=\"credential_dialog\" type=\"custom\""))
            signIn = true;
        if (std::strstr(notice, "tag=\"stat_update\""))
            statistics = true;
        if (statistics && std::strstr(notice, "state=\"Neutral\""))
            disconnected = true;
    }

    int m_notices = 0;
    std::mutex m_lock;
    std::condition_variable m_stop;
    bool m_stopped = false;
};

bool Check(const char* step, std::int32_t code)
{
    std::printf("%s: %d\n", step, static_cast<int>(code));
    std::fflush(stdout);
    return code == PRESENTATION_OK;
}

// Texts come out with the two-call buffer protocol: PresentationReadText asks for the size,
// then for the text.
void PrintIdentity(IPresentationPlugin& plugin)
{
    std::string identity;
    std::string version;
    PresentationReadText([&](char* b, std::uint32_t* s) { return plugin.GetIdentity(b, s); },
                         identity);
    PresentationReadText([&](char* b, std::uint32_t* s) { return plugin.GetDisplayVersion(b, s); },
                         version);
    std::printf("plug-in: %s %s\n", identity.c_str(), version.c_str());
}

// Waits (bounded) until the notices have shown a milestone.
bool WaitFor(const char* what, const std::atomic<bool>& seen)
{
    for (int waited = 0; !seen && waited < 10000; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::printf("%s: %s\n", what, seen ? "seen" : "not seen");
    std::fflush(stdout);
    return seen;
}

// The sign-in dialog's submit: the button's handler with every field that its OnPressID
// lists. The password goes in its protected form, from Encrypt (buffer protocol).
bool SignIn(IPresentationPlugin& plugin)
{
    std::string password;
    if (PresentationReadText([&](char* b, std::uint32_t* s)
                             { return plugin.Encrypt("demo", 4, b, s); },
                             password) != PRESENTATION_OK)
        return false;
    const std::string submit = "<wdguiEvent id=\"credential_ok_btn_OnPress\">"
                               "<textbox id=\"username\" value=\"demo\"/>"
                               "<passwordbox id=\"password\" value=\"" +
                               password + "\"/></wdguiEvent>";
    return Check("EventNotification (Log In)", plugin.EventNotification(submit.c_str()));
}

// Connect, the banner, the sign-in, the statistics and Disconnect.
bool Story(IPresentationPlugin& plugin, CHost& host, const char* server)
{
    // The user presses the tile's button: the event names the button's handler and
    // carries the value of the server list that the button submits.
    const std::string press = "<wdguiEvent id=\"simple_action_btn_OnPress\">"
                              "<combobox id=\"simple_headend_combobox\" value=\"" +
                              std::string(server) + "\"/></wdguiEvent>";
    if (!Check("EventNotification (Connect)", plugin.EventNotification(press.c_str())))
        return false;
    // Events are handled on the plug-in's worker thread: the answers come as notices.
    if (!WaitFor("banner", host.banner))
        return std::getenv("WENDRAL_VPNAPI_PROFILE") != nullptr; // a client that plays nothing
    return Check("EventNotification (Accept)",
                 plugin.EventNotification("<wdguiEvent id=\"banner_accept_OnPress\"/>")) &&
           WaitFor("sign-in", host.signIn) && SignIn(plugin) &&
           WaitFor("statistics", host.statistics) &&
           Check("EventNotification (Disconnect)", plugin.EventNotification(press.c_str())) &&
           WaitFor("disconnected", host.disconnected);
}

// Register to Unregister, as the contract orders it. True when every step succeeded.
bool Drive(IPresentationPlugin& plugin, CHost& host, const char* server)
{
    // The host context is any value of the host's; it comes back with every callback.
    if (!Check("Register", plugin.Register("", 1, &host, &host)))
        return false;
    // Start sends the setup notice, which describes the whole page.
    bool ok = Check("Start", plugin.Start());
    if (ok)
    {
        ok = Story(plugin, host, server);

        ok = Check("Stop", plugin.Stop(PRESENTATION_STOP_DISCONNECT)) && ok;
        if (!host.WaitForStop(std::chrono::seconds(10)))
        {
            std::fprintf(stderr, "the stop did not complete\n");
            ok = false;
        }
    }
    return Check("Unregister", plugin.Unregister()) && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s PLUGIN [HOST]\n", argv[0]);
        return 2;
    }
    CLibrary library;
    if (!library.Open(argv[1]))
    {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], library.Error().c_str());
        return 1;
    }
    const auto create = library.Find<CreatePluginFunc>("CreatePlugin");
    const auto dispose = library.Find<DisposePluginFunc>("DisposePlugin");
    Plugin* object = create && dispose ? create(PRESENTATION_INTERFACE_OBJECT) : nullptr;
    if (!object || !object->SupportsInterface(PRESENTATION_INTERFACE_OBJECT, 1))
    {
        if (object)
            dispose(object);
        std::fprintf(stderr, "%s offers no usable object interface\n", argv[1]);
        return 1;
    }
    // The object answered for the presentation interface, which every presentation plug-in
    // derives from Plugin without multiple inheritance: the downcast holds.
    auto& plugin = *static_cast<IPresentationPlugin*>(object);
    PrintIdentity(plugin);

    CHost host;
    bool ok = Drive(plugin, host, argc > 2 ? argv[2] : "");
    ok = dispose(object) && ok;
    std::printf("notices: %d, %s\n", host.Notices(), ok ? "done" : "FAILED");
    return ok && host.Notices() > 0 ? 0 : 1;
}
