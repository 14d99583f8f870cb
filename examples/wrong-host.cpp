// A host that breaks the contract on purpose, once in each way the plug-in's host checker
// names (run it with QUORLIN_CHECK_HOST=1, or give "-checkhost" as the command line, and
// read the log on standard error):
//
//   wrong-host PLUGIN [COMMANDLINE]
//
// Through the object interface it sends an event before anything is on the screen, calls
// Start from inside OnNotice and keeps OnNotice busy for more than a second, presses
// Connect without the server list that the button submits, signs in with the password in
// clear, stops twice, calls Start after Unregister; a second plug-in object is unregistered
// while it runs and never disposed. Exit code 0 when it got that far. Do none of this in a
// real host: examples/minimal-host.c is the right way round.
#include "gui_sdk/src/Plugins/PresentationPluginCommon/IPresentationCB.h"
#include "gui_sdk/src/Plugins/PresentationPluginCommon/IPresentationPlugin.h"
#include "gui_sdk/src/Plugins/PresentationPluginCommon/ITranslator.h"
#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationPluginExports.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace
{
template <typename F> F Find(const char* path, const char* name)
{
#if defined(_WIN32)
    static HMODULE library = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    FARPROC found = library ? GetProcAddress(library, name) : nullptr;
#else
    static void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    void* found = library ? dlsym(library, name) : nullptr;
#endif
    F function = nullptr;
    std::memcpy(&function, &found, sizeof(function));
    return function;
}

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool WaitFor(const std::atomic<bool>& seen)
{
    for (int waited = 0; !seen && waited < 10000; waited += 10)
        Pause(10);
    return seen;
}

class WrongHost final : public IPresentationCB, public ITranslator
{
public:
    IPresentationPlugin* plugin = nullptr;
    std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<bool> workerNotice{false}, banner{false}, signIn{false}, stopped{false};

    void OnNotice(std::uintptr_t, const char* notice) override
    {
        std::printf("---- notice\n%s\n", notice);
        std::fflush(stdout);
        if (std::strstr(notice, "id=\"banner_popup\" type=\"banner\""))
            banner = true;
        if (std::strstr(notice, "id=\"credential_dialog\" type=\"custom\""))
            signIn = true;
        if (std::this_thread::get_id() != mainThread && !workerNotice.exchange(true))
        {
            // Wrong: a contract call from inside the callback, and a callback that holds
            // the plug-in's worker thread (and its lock) for more than a second.
            std::printf("Start from inside OnNotice: %d\n", static_cast<int>(plugin->Start()));
            Pause(1100);
        }
    }
    void OnStopComplete(std::uintptr_t) override { stopped = true; }
    std::int32_t TranslatorCallA(std::uint32_t, std::uint32_t, std::uint32_t) override { return 0; }
    std::int32_t TranslatorCallB(std::uint32_t, std::uint32_t, std::uint32_t) override { return 0; }
};

void Send(IPresentationPlugin* plugin, const char* what, const char* event)
{
    std::printf("%s: %d\n", what, static_cast<int>(plugin->EventNotification(event)));
    std::fflush(stdout);
}

// One registration of the first object, wrong at every step.
bool WrongRun(IPresentationPlugin* plugin, WrongHost& host, const char* commandLine)
{
    if (plugin->Register(commandLine, 0, &host, &host) != 0)
        return false;
    Send(plugin, "event before Start", "<wdguiEvent id=\"no_such_control_OnPress\"/>");
    if (plugin->Start() != 0 || !WaitFor(host.workerNotice))
        return false;
    // The tile's button submits the server list: sending the button alone is wrong.
    Send(plugin, "Connect without its submit list",
         "<wdguiEvent id=\"simple_action_btn_OnPress\"/>");
    if (!WaitFor(host.banner))
        return false;
    Send(plugin, "Accept", "<wdguiEvent id=\"banner_accept_OnPress\"/>");
    if (!WaitFor(host.signIn))
        return false;
    Send(plugin, "password in clear",
         "<wdguiEvent id=\"credential_ok_btn_OnPress\"><textbox id=\"username\" value=\"demo\"/>"
         "<passwordbox id=\"password\" value=\"demo\"/></wdguiEvent>");
    std::printf("Stop: %d\n", static_cast<int>(plugin->Stop(2)));
    std::printf("Stop again: %d\n", static_cast<int>(plugin->Stop(2)));
    if (!WaitFor(host.stopped))
        return false;
    std::printf("Unregister: %d\n", static_cast<int>(plugin->Unregister()));
    std::printf("Start after Unregister: %d\n", static_cast<int>(plugin->Start()));
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s PLUGIN [COMMANDLINE]\n", argv[0]);
        return 2;
    }
    const char* commandLine = argc > 2 ? argv[2] : "";
    const auto create = Find<CreatePluginFunc>(argv[1], "CreatePlugin");
    const auto dispose = Find<DisposePluginFunc>(argv[1], "DisposePlugin");
    if (!create || !dispose)
    {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    WrongHost first;
    first.plugin = static_cast<IPresentationPlugin*>(create(PRESENTATION_INTERFACE_OBJECT));
    if (!first.plugin || !WrongRun(first.plugin, first, commandLine))
        return 1;
    dispose(first.plugin);

    // Wrong: Unregister while the plug-in runs, and the object is never disposed.
    static WrongHost second;
    second.workerNotice = true; // its callbacks do nothing wrong
    second.plugin = static_cast<IPresentationPlugin*>(create(PRESENTATION_INTERFACE_OBJECT));
    if (!second.plugin || second.plugin->Register(commandLine, 0, &second, &second) != 0 ||
        second.plugin->Start() != 0)
        return 1;
    std::printf("Unregister while running: %d\n", static_cast<int>(second.plugin->Unregister()));
    std::printf("done\n");
    return 0;
}
