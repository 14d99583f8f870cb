/* A host as a Windows C++ compiler (MSVC) builds one, written in C: it loads the plug-in
 * library, creates the module through the object interface's export and then reaches it
 * only through raw slot numbers of its virtual table, with __thiscall calls (`this` in
 * ECX, the callee pops its arguments). Its callback object is laid out as MSVC lays out an
 * IPresentationCB: a table of OnNotice, OnStopComplete and the scalar deleting destructor.
 *
 * Every call goes through SlotCall, which measures how many bytes of arguments the callee
 * took off the stack and restores the stack itself: a call that lands in a wrong slot shows
 * as a wrong count (or a wrong result) and ends the run with a failure before the next call,
 * instead of corrupting the stack.
 *
 *   slot_host [--shared-runtime-first]
 *
 * Without the option the process holds no MinGW runtime DLL, which is checked after the
 * plug-in is loaded. With it, the shared runtime DLLs are loaded before the plug-in, as
 * another module of a host's process may have done. Both runs drive the event parser into
 * a parse error, whose exception is thrown and caught inside the plug-in.
 *
 * The module's creation and destruction records are read from the log file that
 * WENDRAL_LOG names (removed at the start). Exit code 0 when every check passed.
 *
 * Threads: main() runs on the process's first thread; the callbacks come on the plug-in's
 * threads and only touch interlocked counters and an event. */
#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationPluginCbasedMethods.h"

#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

/* The slot calls are __thiscall on purpose, also for plain C functions. */
#pragma GCC diagnostic ignored "-Wattributes"
#define THISCALL __attribute__((thiscall))

/* An entry of a virtual table. */
typedef void (*AnyFunction)(void);

/* uint32_t SlotCall(fn, self, args, count, popped, edx): pushes `count` 32-bit arguments
 * (the first one last, so that it lies lowest), puts `self` in ECX, calls `fn`, stores how
 * many bytes the callee popped and the EDX it returned, restores the stack and returns EAX. */
uint32_t SlotCall(const void* fn, void* self, const uint32_t* args, uint32_t count,
                  uint32_t* popped, uint32_t* edx);
__asm__(".text\n"
        ".globl _SlotCall\n"
        "_SlotCall:\n"
        "    pushl %ebp\n"
        "    movl %esp, %ebp\n"
        "    pushl %ebx\n"
        "    pushl %esi\n"
        "    pushl %edi\n"
        "    movl 16(%ebp), %esi\n" /* args */
        "    movl 20(%ebp), %ecx\n" /* count */
        "1:  testl %ecx, %ecx\n"
        "    jz 2f\n"
        "    decl %ecx\n"
        "    pushl (%esi,%ecx,4)\n"
        "    jmp 1b\n"
        "2:  movl %esp, %edi\n" /* the stack as the callee gets it; EDI survives the call */
        "    movl 12(%ebp), %ecx\n"
        "    call *8(%ebp)\n"
        "    movl %esp, %ecx\n"
        "    subl %edi, %ecx\n"
        "    movl 24(%ebp), %esi\n"
        "    movl %ecx, (%esi)\n"
        "    movl 28(%ebp), %esi\n"
        "    movl %edx, (%esi)\n"
        "    leal -12(%ebp), %esp\n"
        "    popl %edi\n"
        "    popl %esi\n"
        "    popl %ebx\n"
        "    popl %ebp\n"
        "    ret\n");

/* The contract's slots. */
enum
{
    SLOT_SUPPORTS_INTERFACE = 0,
    SLOT_DESTRUCTOR = 1,
    SLOT_REGISTER = 2,
    SLOT_START = 3,
    SLOT_STOP = 4,
    SLOT_UNREGISTER = 5,
    SLOT_IS_UI_ENABLED = 6,
    SLOT_GET_IDENTITY = 7,
    SLOT_GET_LABEL = 8,
    SLOT_GET_DISPLAY_VERSION = 9,
    SLOT_ENCRYPT = 10,
    SLOT_DECRYPT = 11,
    SLOT_EVENT_NOTIFICATION = 12,
    SLOT_EXTENSION_QUERY = 13,
    SLOT_EXTENSION_REQUEST = 14,
    SLOT_EXTENSION_CALL = 15
};

static int g_failures;

#define CHECK(condition, ...)                                                                      \
    do                                                                                             \
    {                                                                                              \
        if (!(condition))                                                                          \
        {                                                                                          \
            printf("FAILED line %d: ", __LINE__);                                                  \
            printf(__VA_ARGS__);                                                                   \
            printf("\n");                                                                          \
            ++g_failures;                                                                          \
        }                                                                                          \
    } while (0)

/* Calls slot `slot` of `object` with `count` arguments; a wrong number of bytes popped ends
 * the run at once (the object cannot be trusted after a call into a wrong slot). */
static uint32_t CallSlot(void* object, int slot, const uint32_t* args, uint32_t count,
                         const char* what)
{
    void* const* table = *(void* const* const*)object;
    uint32_t popped = 0;
    uint32_t edx = 0;
    const uint32_t eax = SlotCall(table[slot], object, args, count, &popped, &edx);
    if (popped != count * 4)
    {
        printf("FAILED: slot %d (%s) popped %u bytes, expected %u\n", slot, what, (unsigned)popped,
               (unsigned)(count * 4));
        exit(1);
    }
    return eax;
}

#define ARGS(...) ((const uint32_t[]){__VA_ARGS__})
#define NARGS(...) ((uint32_t)(sizeof((uint32_t[]){__VA_ARGS__}) / sizeof(uint32_t)))
#define CALL(object, slot, ...) CallSlot(object, slot, ARGS(__VA_ARGS__), NARGS(__VA_ARGS__), #slot)
#define CALL0(object, slot) CallSlot(object, slot, NULL, 0, #slot)
#define U32(value) ((uint32_t)(uintptr_t)(value))

/* ---- the host's callback object, laid out as MSVC lays out an IPresentationCB ---------- */

typedef struct HostCallback HostCallback;
struct HostCallback
{
    const AnyFunction* table;
    uintptr_t hostContext;
    volatile LONG notices;
    volatile LONG setupNotices;
    volatile LONG stopCompletes;
    volatile LONG wrongContexts;
    volatile LONG destroyed;
    DWORD stopThread;
    HANDLE stopped;
};

static void THISCALL OnNotice(HostCallback* self, uintptr_t hostContext, const char* notice)
{
    if (hostContext != self->hostContext)
        InterlockedIncrement(&self->wrongContexts);
    if (notice && strstr(notice, "type=\"setup\""))
        InterlockedIncrement(&self->setupNotices);
    InterlockedIncrement(&self->notices);
}

static void THISCALL OnStopComplete(HostCallback* self, uintptr_t hostContext)
{
    if (hostContext != self->hostContext)
        InterlockedIncrement(&self->wrongContexts);
    self->stopThread = GetCurrentThreadId();
    InterlockedIncrement(&self->stopCompletes);
    SetEvent(self->stopped);
}

/* The plug-in never destroys the host's object; counted to prove it. */
static HostCallback* THISCALL DestroyCallback(HostCallback* self, unsigned int flags)
{
    (void)flags;
    InterlockedIncrement(&self->destroyed);
    return self;
}

static const AnyFunction g_callbackTable[] = {(AnyFunction)OnNotice, (AnyFunction)OnStopComplete,
                                              (AnyFunction)DestroyCallback};

/* An ITranslator: two slots, no destructor. The VPN module never calls it. */
static int32_t THISCALL TranslatorCall(void* self, uint32_t a, uint32_t b, uint32_t c)
{
    (void)self;
    return (int32_t)(a + b + c);
}
static const AnyFunction g_translatorTable[] = {(AnyFunction)TranslatorCall,
                                                (AnyFunction)TranslatorCall};
static struct
{
    const AnyFunction* table;
} g_translator = {g_translatorTable};

/* ---- the process around the plug-in ---------------------------------------------------- */

static const char* const g_sharedRuntime[] = {"libgcc_s_dw2-1.dll", "libstdc++-6.dll",
                                              "libwinpthread-1.dll"};

static int SharedRuntimeLoaded(void)
{
    size_t i;
    for (i = 0; i < sizeof(g_sharedRuntime) / sizeof(g_sharedRuntime[0]); ++i)
        if (GetModuleHandleA(g_sharedRuntime[i]))
            return 1;
    return 0;
}

/* 1 when the C run-time library's heap holds a block in use at `block`. */
static int HeapBlockInUse(const void* block)
{
    const HANDLE heap = (HANDLE)_get_heap_handle();
    PROCESS_HEAP_ENTRY entry;
    int found = 0;
    memset(&entry, 0, sizeof(entry));
    if (!HeapLock(heap))
        return -1;
    while (HeapWalk(heap, &entry))
        if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) && entry.lpData == block)
            found = 1;
    HeapUnlock(heap);
    return found;
}

/* How often `text` occurs in the log file. */
static int LogCount(const char* path, const char* text)
{
    char line[4096];
    int count = 0;
    FILE* file = fopen(path, "r");
    if (!file)
        return -1;
    while (fgets(line, sizeof(line), file))
        if (strstr(line, text))
            ++count;
    fclose(file);
    return count;
}

/* The buffer protocol on one of the text queries: size first, then the text. */
static void CheckTextQuery(void* module, int slot, const char* name, const char* expected)
{
    char buffer[256];
    uint32_t size = 0;
    int32_t rc = (int32_t)CallSlot(module, slot, ARGS(0, U32(&size)), 2, name);
    CHECK(rc == -3, "%s without a buffer gave %d", name, (int)rc);
    CHECK(size >= 1 && size <= sizeof(buffer), "%s needs %u bytes", name, (unsigned)size);
    if (size < 1 || size > sizeof(buffer))
        return;
    rc = (int32_t)CallSlot(module, slot, ARGS(U32(buffer), U32(&size)), 2, name);
    CHECK(rc == 0, "%s gave %d", name, (int)rc);
    CHECK(strlen(buffer) + 1 == size, "%s: \"%s\" for a size of %u", name, buffer, (unsigned)size);
    if (expected)
        CHECK(strcmp(buffer, expected) == 0, "%s is \"%s\"", name, buffer);
}

/* Encrypt, then Decrypt, each with the buffer protocol. */
static void CheckProtection(void* module)
{
    const char* clear = "p\xC3\xA4ssw\xC3\xB6rd";
    char hex[1024];
    char back[256];
    uint32_t size = 0;
    int32_t rc = (int32_t)CALL(module, SLOT_ENCRYPT, U32(clear), 0, 0, U32(&size));
    CHECK(rc == -3 && size > 1 && size <= sizeof(hex), "Encrypt sizing: %d, %u", (int)rc,
          (unsigned)size);
    if (rc != -3 || size > sizeof(hex))
        return;
    rc = (int32_t)CALL(module, SLOT_ENCRYPT, U32(clear), 0, U32(hex), U32(&size));
    CHECK(rc == 0, "Encrypt gave %d", (int)rc);
    size = 0;
    rc = (int32_t)CALL(module, SLOT_DECRYPT, U32(hex), U32(strlen(hex)), 0, U32(&size));
    CHECK(rc == -3 && size == strlen(clear) + 1, "Decrypt sizing: %d, %u", (int)rc, (unsigned)size);
    if (rc != -3 || size > sizeof(back))
        return;
    rc = (int32_t)CALL(module, SLOT_DECRYPT, U32(hex), U32(strlen(hex)), U32(back), U32(&size));
    CHECK(rc == 0 && strcmp(back, clear) == 0, "Decrypt gave %d", (int)rc);
}

typedef void*(PRESENTATION_CALL* CreateFunc)(const char* interfaceName);
typedef bool(PRESENTATION_CALL* DisposeFunc)(void* plugin);

/* One module through its whole life, driven by slot numbers; destroyed through slot 1. */
static void DriveModule(CreateFunc create, const char* logPath)
{
    HostCallback callback;
    void* module;
    uint32_t result;

    memset(&callback, 0, sizeof(callback));
    callback.table = g_callbackTable;
    callback.hostContext = 0x5107;
    callback.stopped = CreateEventA(NULL, TRUE, FALSE, NULL);

    module = create("com.tovrin.wendral.presentation");
    CHECK(module != NULL, "CreatePlugin gave null");
    if (!module)
        return;

    /* bool comes back in AL. */
    result = CALL(module, SLOT_SUPPORTS_INTERFACE, U32("com.tovrin.wendral.presentation"), 1);
    CHECK((result & 0xFF) == 1, "SupportsInterface(object, 1) is false");
    result = CALL(module, SLOT_SUPPORTS_INTERFACE, U32("com.tovrin.wendral.presentation"), 2);
    CHECK((result & 0xFF) == 0, "SupportsInterface(object, 2) is true");

    result = CALL(module, SLOT_REGISTER, U32("-sbl"), (uint32_t)callback.hostContext,
                  U32(&callback), U32(&g_translator));
    CHECK((int32_t)result == 0, "Register gave %d", (int)result);
    result = CALL(module, SLOT_REGISTER, U32("-sbl"), (uint32_t)callback.hostContext,
                  U32(&callback), U32(&g_translator));
    CHECK((int32_t)result == -9, "a second Register gave %d", (int)result);

    CheckTextQuery(module, SLOT_GET_IDENTITY, "GetIdentity", "com.tovrin.wendral.presentation.vpn");
    CheckTextQuery(module, SLOT_GET_LABEL, "GetLabel", NULL);
    CheckTextQuery(module, SLOT_GET_DISPLAY_VERSION, "GetDisplayVersion", NULL);
    result = CALL0(module, SLOT_IS_UI_ENABLED);
    (void)result; /* either answer; the call itself must pop nothing */

    result = CALL0(module, SLOT_START);
    CHECK((int32_t)result == 0, "Start gave %d", (int)result);
    CHECK(callback.setupNotices == 1, "%d setup notices during Start", (int)callback.setupNotices);

    CheckProtection(module);

    /* The parser's exception is thrown and caught inside the plug-in, on its worker
     * thread; a run that reaches the stop completion below has survived it. */
    result = CALL(module, SLOT_EVENT_NOTIFICATION, U32("<wdguiEvent id=\"broken\""));
    CHECK((int32_t)result == 0, "EventNotification gave %d", (int)result);
    result = CALL(module, SLOT_EVENT_NOTIFICATION, U32(0));
    CHECK((int32_t)result == -6, "EventNotification(null) gave %d", (int)result);

    result = CALL0(module, SLOT_EXTENSION_QUERY);
    CHECK((result & 0xFF) == 0, "ExtensionQuery is true");
    result = CALL(module, SLOT_EXTENSION_REQUEST, 1, 2);
    CHECK((int32_t)result == -2, "ExtensionRequest gave %d", (int)result);
    result = CALL(module, SLOT_EXTENSION_CALL, 0);
    CHECK((int32_t)result == -4, "ExtensionCall(null) gave %d", (int)result);

    result = CALL(module, SLOT_STOP, 2);
    CHECK((int32_t)result == 0, "Stop gave %d", (int)result);
    CHECK(WaitForSingleObject(callback.stopped, 20000) == WAIT_OBJECT_0, "no OnStopComplete");
    CHECK(callback.stopCompletes == 1, "%d stop completions", (int)callback.stopCompletes);
    CHECK(callback.stopThread != 0 && callback.stopThread != GetCurrentThreadId(),
          "OnStopComplete not on the worker thread");

    result = CALL0(module, SLOT_UNREGISTER);
    CHECK((int32_t)result == 0, "Unregister gave %d", (int)result);
    CHECK(callback.notices >= 1 && callback.wrongContexts == 0, "%d notices, %d wrong contexts",
          (int)callback.notices, (int)callback.wrongContexts);

    /* delete through slot 1: destroyed once, freed, `this` returned. */
    CHECK(HeapBlockInUse(module) == 1, "the module is not a block of the C library's heap");
    result = CALL(module, SLOT_DESTRUCTOR, 1);
    CHECK(result == U32(module), "slot 1 returned %08x for %p", (unsigned)result, module);
    CHECK(HeapBlockInUse(module) == 0, "slot 1 with flags 1 did not free the module");
    CHECK(LogCount(logPath, "Disposed C++ Plugin for interface") == 1,
          "%d destruction records after slot 1", LogCount(logPath, "Disposed C++ Plugin"));
    CHECK(callback.destroyed == 0, "the plug-in destroyed the host's callback object");
    CloseHandle(callback.stopped);
}

int main(int argc, char** argv)
{
    char path[MAX_PATH];
    char* slash;
    const char* logPath = getenv("WENDRAL_LOG");
    const int sharedFirst = argc > 1 && strcmp(argv[1], "--shared-runtime-first") == 0;
    HMODULE library;
    CreateFunc create;
    DisposeFunc dispose;
    size_t i;

    setvbuf(stdout, NULL, _IONBF, 0);
    if (!logPath)
    {
        printf("FAILED: WENDRAL_LOG names no log file\n");
        return 1;
    }
    remove(logPath);

    if (sharedFirst)
    {
        for (i = 0; i < sizeof(g_sharedRuntime) / sizeof(g_sharedRuntime[0]); ++i)
            CHECK(LoadLibraryA(g_sharedRuntime[i]) != NULL, "%s not loaded", g_sharedRuntime[i]);
    }
    else
    {
        CHECK(!SharedRuntimeLoaded(), "a MinGW runtime DLL is loaded before the plug-in");
    }

    GetModuleFileNameA(NULL, path, sizeof(path));
    slash = strrchr(path, '\\');
    if (slash)
        slash[1] = '\0';
    strncat(path, QUORLIN_PLUGIN_FILE, sizeof(path) - strlen(path) - 1);
    library = LoadLibraryA(path);
    if (!library)
    {
        printf("FAILED: %s not loaded (error %lu)\n", path, (unsigned long)GetLastError());
        return 1;
    }
    if (!sharedFirst)
        CHECK(!SharedRuntimeLoaded(), "the plug-in brought a MinGW runtime DLL into the process");

    create = (CreateFunc)(void (*)(void))GetProcAddress(library, "CreatePlugin");
    dispose = (DisposeFunc)(void (*)(void))GetProcAddress(library, "DisposePlugin");
    if (!create || !dispose)
    {
        printf("FAILED: CreatePlugin or DisposePlugin not exported\n");
        return 1;
    }

    DriveModule(create, logPath);

    /* The other way out: DisposePlugin (cdecl, bool in AL) on a module that was only
     * created. */
    {
        void* module = create("com.tovrin.wendral.presentation");
        CHECK(module != NULL && HeapBlockInUse(module) == 1, "second module");
        CHECK(dispose(module), "DisposePlugin gave false");
        CHECK(HeapBlockInUse(module) == 0, "DisposePlugin did not free the module");
        CHECK(dispose(NULL), "DisposePlugin(null) gave false");
    }
    CHECK(LogCount(logPath, "Created C++ Plugin interface") == 2, "%d creation records",
          LogCount(logPath, "Created C++ Plugin interface"));
    CHECK(LogCount(logPath, "Disposed C++ Plugin for interface") == 2, "%d destruction records",
          LogCount(logPath, "Disposed C++ Plugin for interface"));
    CHECK(LogCount(logPath, "Unexpected Quorlin destruction") == 0,
          "a destruction before the stop");

    printf("%s: %d failure(s)\n", sharedFirst ? "shared runtime loaded first" : "no MinGW runtime",
           g_failures);
    return g_failures == 0 ? 0 : 1;
}
