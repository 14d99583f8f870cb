/* A host written in C over the plug-in's C function table. */
#include "tests/boundary/CHost.h"

#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>

/* The struct holds the context value the host expects back, the callback tables handed to the
   plug-in and the counters its callbacks raise. CHost_Create points both tables back at the
   struct, CHost_RegisterAndStart passes them on, and the test reads the counters while callbacks
   may still run. The struct must therefore stay alive until the plug-in has finished with it. */
struct CHost
{
    uintptr_t hostContext;
    HostPresentationCallbacks callbacks;
    HostTranslatorCallbacks translator;
    atomic_int notices;
    atomic_int setupNotices;
    atomic_int stopCompletes;
    atomic_int wrongContexts;
};

static void OnNotice(void* context, uintptr_t hostContext, const char* notice)
{
    CHost* host = (CHost*)context;
    if (hostContext != host->hostContext)
        atomic_fetch_add(&host->wrongContexts, 1);
    /* A null notice is not searched, since strstr needs a string, but it still counts in the total
       below. */
    if (notice && strstr(notice, "type=\"setup\""))
        atomic_fetch_add(&host->setupNotices, 1);
    atomic_fetch_add(&host->notices, 1);
}

static void OnStopComplete(void* context, uintptr_t hostContext)
{
    CHost* host = (CHost*)context;
    if (hostContext != host->hostContext)
        atomic_fetch_add(&host->wrongContexts, 1);
    /* Must come before the counter is raised: the test polls the counter and then reads the thread
       list. */
    BoundaryNoteStopComplete();
    atomic_fetch_add(&host->stopCompletes, 1);
}

/* The sum is unsigned, so it wraps instead of overflowing; 1, 2 and 3 give 6. */
static int32_t Translate(void* context, uint32_t a, uint32_t b, uint32_t c)
{
    (void)context;
    return (int32_t)(a + b + c);
}

/* Returns null when memory runs out; otherwise the caller owns the result and releases it with
   CHost_Destroy. */
CHost* CHost_Create(uintptr_t hostContext)
{
    CHost* host = (CHost*)calloc(1, sizeof(CHost));
    if (!host)
        return NULL;
    host->hostContext = hostContext;
    host->callbacks.context = host;
    host->callbacks.onNotice = OnNotice;
    host->callbacks.onStopComplete = OnStopComplete;
    host->translator.context = host;
    host->translator.callA = Translate;
    host->translator.callB = Translate;
    atomic_init(&host->notices, 0);
    atomic_init(&host->setupNotices, 0);
    atomic_init(&host->stopCompletes, 0);
    atomic_init(&host->wrongContexts, 0);
    return host;
}

void CHost_Destroy(CHost* host)
{
    free(host);
}

int32_t CHost_RegisterAndStart(const PresentationPluginCTable* table, CHost* host,
                               const char* commandLine)
{
    int32_t rc;
    /* Checked first, because the calls below read members at the offsets of this header's layout. */
    if (table->size != sizeof(PresentationPluginCTable))
        return -100;
    if (!table->SupportsInterface(table->handle, "c_com.tovrin.wendral.presentation", 1))
        return -101;
    rc = table->Register(table->handle, commandLine, host->hostContext, &host->callbacks,
                         &host->translator);
    if (rc != 0)
        return rc;
    return table->Start(table->handle);
}

int32_t CHost_RoundTrip(const PresentationPluginCTable* table, const char* clear)
{
    uint32_t size = 0;
    uint32_t length = (uint32_t)strlen(clear);
    char* hex;
    char* back;
    int32_t rc = table->Encrypt(table->handle, clear, length, NULL, &size);
    /* The sizing call must answer -3, buffer too small. An immediate 0 is turned into -102, or it
       would pass as success. */
    if (rc != -3)
        return rc == 0 ? -102 : rc;
    hex = (char*)malloc(size);
    if (!hex)
        return -103;
    rc = table->Encrypt(table->handle, clear, length, hex, &size);
    if (rc != 0)
    {
        free(hex);
        return rc;
    }
    /* Reset so that Decrypt reports its own size and not the one left by Encrypt. */
    size = 0;
    rc = table->Decrypt(table->handle, hex, (uint32_t)strlen(hex), NULL, &size);
    if (rc != -3)
    {
        free(hex);
        return rc == 0 ? -102 : rc;
    }
    back = (char*)malloc(size);
    if (!back)
    {
        free(hex);
        return -103;
    }
    rc = table->Decrypt(table->handle, hex, (uint32_t)strlen(hex), back, &size);
    if (rc == 0 && strcmp(back, clear) != 0)
        rc = -102;
    free(back);
    free(hex);
    return rc;
}

/* `size` is a copy, so the length that GetIdentity may write back does not reach the caller. */
int32_t CHost_Identity(const PresentationPluginCTable* table, char* out, uint32_t size)
{
    return table->GetIdentity(table->handle, out, &size);
}

int CHost_Notices(const CHost* host)
{
    /* The cast drops const because atomic_load in C11 takes a pointer to a non-const atomic; the
       load changes nothing. */
    return atomic_load(&((CHost*)host)->notices);
}

int CHost_SetupNotices(const CHost* host)
{
    return atomic_load(&((CHost*)host)->setupNotices);
}

int CHost_StopCompletes(const CHost* host)
{
    return atomic_load(&((CHost*)host)->stopCompletes);
}

int CHost_WrongContexts(const CHost* host)
{
    return atomic_load(&((CHost*)host)->wrongContexts);
}
