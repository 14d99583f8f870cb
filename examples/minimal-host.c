/* A minimal host of a presentation plug-in, in plain C, through the plug-in's C interface.
 *
 *   minimal-host PLUGIN [HOST]
 *
 * loads the plug-in library PLUGIN, registers, starts, prints every notice it receives,
 * presses the Connect button (connecting to HOST, if given), and plays the sign-in that the
 * simulated VPN client shipped beside the plug-in asks for (its demo profile): accepts the
 * login banner, signs in as demo with the password demo, waits for the statistics,
 * disconnects; then stops, waits for the stop to complete, unregisters and disposes of
 * the plug-in. Exit code 0 when every step succeeded. A VPN client that shows no banner
 * (WENDRAL_VPNAPI_PROFILE=none) ends the story after Connect.
 *
 * What a host must know, in the order this file meets it:
 * - The library is loaded at run time; nothing of it is linked in. Its exports have C
 *   linkage, undecorated names and the __cdecl convention on Windows (PRESENTATION_CALL).
 * - CreateCbasedPlugin(PRESENTATION_INTERFACE_C) gives a table of functions; every one takes
 *   the table's `handle` first. The table belongs to the library until DisposeCbasedPlugin.
 * - The host's callback tables stay valid from Register until Unregister. Notices arrive on
 *   the plug-in's threads (during Start on the calling thread), never two at a time, while
 *   the plug-in holds its lock: copy what you need, and do not call Register, Start, Stop
 *   or Unregister from inside a callback.
 * - Stop returns at once; onStopComplete reports the end, on the plug-in's worker thread.
 *   Unregister comes after it, from another thread (here: the main thread). */
#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationPluginExports.h"

#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
typedef HMODULE Library;
static Library OpenLibrary(const char* path)
{
    /* The plug-in's own folder is searched for the libraries it needs. */
    return LoadLibraryExA(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
}
/* Copies the address of the export `name` into the function pointer at `function`. */
static void FindSymbol(Library library, const char* name, void* function, size_t size)
{
    FARPROC found = GetProcAddress(library, name);
    memcpy(function, &found, size);
}
static const char* LoadError(void)
{
    static char text[32];
    snprintf(text, sizeof(text), "error %lu", (unsigned long)GetLastError());
    return text;
}
static void SleepMilliseconds(unsigned ms)
{
    Sleep(ms);
}
#else
#include <dlfcn.h>
#include <time.h>
typedef void* Library;
static Library OpenLibrary(const char* path)
{
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}
/* Copies the address of the export `name` into the function pointer at `function`. */
static void FindSymbol(Library library, const char* name, void* function, size_t size)
{
    void* found = dlsym(library, name);
    memcpy(function, &found, size);
}
static const char* LoadError(void)
{
    return dlerror();
}
static void SleepMilliseconds(unsigned ms)
{
    struct timespec pause = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
    nanosleep(&pause, NULL);
}
#endif

/* The host's own state, handed to the plug-in as the callbacks' `context`. */
typedef struct Host
{
    atomic_int notices;
    atomic_int stopped;
    /* What the notices have shown so far: the story's milestones. */
    atomic_int banner;
    atomic_int signIn;
    atomic_int statistics;
    atomic_int disconnected;
} Host;

/* The notices this host waits for, by a piece of their text (a real host parses the XML). */
static void Watch(Host* host, const char* notice)
{
    if (strstr(notice, "id=\"banner_popup\" type=\"banner\""))
        atomic_store(&host->banner, 1);
    if (strstr(notice, "id=\"credential_dialog\" type=\"custom\""))
        atomic_store(&host->signIn, 1);
    if (strstr(notice, "tag=\"stat_update\""))
        atomic_store(&host->statistics, 1);
    if (atomic_load(&host->statistics) && strstr(notice, "state=\"Neutral\""))
        atomic_store(&host->disconnected, 1);
}

static void PRESENTATION_CALL OnNotice(void* context, uintptr_t hostContext, const char* notice)
{
    Host* host = (Host*)context;
    (void)hostContext;
    /* The text is valid only during this call. */
    printf("---- notice %d\n%s\n", atomic_fetch_add(&host->notices, 1) + 1, notice);
    fflush(stdout);
    Watch(host, notice);
}

static void PRESENTATION_CALL OnStopComplete(void* context, uintptr_t hostContext)
{
    Host* host = (Host*)context;
    (void)hostContext;
    printf("---- stop complete\n");
    fflush(stdout);
    atomic_store(&host->stopped, 1);
}

/* The host's translation service; the VPN plug-in never calls it. */
static int32_t PRESENTATION_CALL Translate(void* context, uint32_t a, uint32_t b, uint32_t c)
{
    (void)context;
    (void)a;
    (void)b;
    (void)c;
    return 0;
}

/* A text query with the buffer protocol: ask for the size, then for the text. */
static void PrintIdentity(const PresentationPluginCTable* plugin)
{
    char text[256];
    uint32_t size = 0;
    if (plugin->GetIdentity(plugin->handle, NULL, &size) == -3 && size <= sizeof(text) &&
        plugin->GetIdentity(plugin->handle, text, &size) == 0)
        printf("plug-in: %s\n", text);
}

static int Check(const char* step, int32_t code)
{
    printf("%s: %d\n", step, (int)code);
    fflush(stdout);
    return code == 0;
}

/* Waits (bounded) until the notices have shown a milestone. */
static int WaitFor(const char* what, atomic_int* seen)
{
    int waited;
    for (waited = 0; !atomic_load(seen) && waited < 10000; waited += 10)
        SleepMilliseconds(10);
    printf("%s: %s\n", what, atomic_load(seen) ? "seen" : "not seen");
    fflush(stdout);
    return atomic_load(seen);
}

/* The sign-in dialog's submit: the button's handler with every field that its OnPressID
 * lists. The password goes in its protected form, from Encrypt (buffer protocol). */
static int SignIn(const PresentationPluginCTable* plugin)
{
    char password[512];
    char submit[1024];
    uint32_t size = sizeof(password);
    if (plugin->Encrypt(plugin->handle, "demo", 4, password, &size) != 0)
        return 0;
    snprintf(submit, sizeof(submit),
             "<wdguiEvent id=\"credential_ok_btn_OnPress\">"
             "<textbox id=\"username\" value=\"demo\"/>"
             "<passwordbox id=\"password\" value=\"%s\"/></wdguiEvent>",
             password);
    return Check("EventNotification (Log In)", plugin->EventNotification(plugin->handle, submit));
}

/* Connect, the banner, the sign-in, the statistics and Disconnect. */
static int Story(Host* host, const PresentationPluginCTable* plugin, const char* server)
{
    char press[512];
    /* The user presses the tile's button: the event names the button's handler and
     * carries the value of the server list that the button submits. */
    snprintf(press, sizeof(press),
             "<wdguiEvent id=\"simple_action_btn_OnPress\">"
             "<combobox id=\"simple_headend_combobox\" value=\"%s\"/></wdguiEvent>",
             server);
    if (!Check("EventNotification (Connect)", plugin->EventNotification(plugin->handle, press)))
        return 0;
    /* Events are handled on the plug-in's worker thread: the answers come as notices. */
    if (!WaitFor("banner", &host->banner))
        return getenv("WENDRAL_VPNAPI_PROFILE") != NULL; /* a client that plays nothing */
    if (!Check("EventNotification (Accept)",
               plugin->EventNotification(plugin->handle,
                                         "<wdguiEvent id=\"banner_accept_OnPress\"/>")) ||
        !WaitFor("sign-in", &host->signIn) || !SignIn(plugin) ||
        !WaitFor("statistics", &host->statistics))
        return 0;
    return Check("EventNotification (Disconnect)",
                 plugin->EventNotification(plugin->handle, press)) &&
           WaitFor("disconnected", &host->disconnected);
}

int main(int argc, char** argv)
{
    Host host;
    HostPresentationCallbacks callbacks;
    HostTranslatorCallbacks translator;
    Library library;
    CreateCbasedPluginFunc create;
    DisposeCbasedPluginFunc dispose;
    PresentationPluginCTable* plugin;
    int registered;
    int started;
    int ok;
    int waited;

    if (argc < 2)
    {
        fprintf(stderr, "usage: %s PLUGIN [HOST]\n", argv[0]);
        return 2;
    }
    library = OpenLibrary(argv[1]);
    if (!library)
    {
        fprintf(stderr, "cannot load %s: %s\n", argv[1], LoadError());
        return 1;
    }
    FindSymbol(library, "CreateCbasedPlugin", &create, sizeof(create));
    FindSymbol(library, "DisposeCbasedPlugin", &dispose, sizeof(dispose));
    plugin = create ? create(PRESENTATION_INTERFACE_C) : NULL;
    if (!plugin || !dispose || plugin->size != sizeof(PresentationPluginCTable))
    {
        fprintf(stderr, "%s offers no usable C interface\n", argv[1]);
        return 1;
    }
    PrintIdentity(plugin);

    atomic_init(&host.notices, 0);
    atomic_init(&host.stopped, 0);
    atomic_init(&host.banner, 0);
    atomic_init(&host.signIn, 0);
    atomic_init(&host.statistics, 0);
    atomic_init(&host.disconnected, 0);
    callbacks.context = &host;
    callbacks.onNotice = OnNotice;
    callbacks.onStopComplete = OnStopComplete;
    translator.context = &host;
    translator.callA = Translate;
    translator.callB = Translate;

    /* The host context is any value of the host's; it comes back with every callback. */
    registered =
        Check("Register", plugin->Register(plugin->handle, "", 1, &callbacks, &translator));
    /* Start sends the setup notice, which describes the whole page. */
    started = registered && Check("Start", plugin->Start(plugin->handle));
    ok = started;

    if (started)
    {
        ok = Story(&host, plugin, argc > 2 ? argv[2] : "");

        /* Reason 0 disconnects a tunnel that is up before the plug-in stops. */
        ok = Check("Stop", plugin->Stop(plugin->handle, 0)) && ok;
        for (waited = 0; !atomic_load(&host.stopped) && waited < 10000; waited += 10)
            SleepMilliseconds(10);
        if (!atomic_load(&host.stopped))
        {
            fprintf(stderr, "the stop did not complete\n");
            ok = 0;
        }
    }
    if (registered)
        ok = Check("Unregister", plugin->Unregister(plugin->handle)) && ok;
    ok = dispose(plugin) && ok;
    printf("notices: %d, %s\n", atomic_load(&host.notices), ok ? "done" : "FAILED");
    /* The library stays loaded until the process ends, as hosts usually keep it. */
    return ok && atomic_load(&host.notices) > 0 ? 0 : 1;
}
