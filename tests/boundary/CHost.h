/* A host written in C: it drives a plug-in's C function table and receives its callbacks
 * through the host callback tables. Used by the boundary tests to prove that the C view
 * of the library (PresentationPluginCbasedMethods.h) is usable from C.
 *
 * Threads: the CHost_ functions run on the test's thread; the callbacks come on the
 * plug-in's threads and only touch atomic counters. */
#ifndef QUORLIN_TESTS_BOUNDARY_CHOST_H
#define QUORLIN_TESTS_BOUNDARY_CHOST_H

#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationPluginCbasedMethods.h"

#ifdef __cplusplus
extern "C"
{
#endif

    typedef struct CHost CHost;

    /* Called by the host's onStopComplete on the thread that delivers it (defined by the
     * test program). */
    void BoundaryNoteStopComplete(void);

    CHost* CHost_Create(uintptr_t hostContext);
    void CHost_Destroy(CHost* host);

    /* Checks the table's size and interface, registers with the command line and starts.
     * 0 or the first failing code (-100: wrong size, -101: interface not supported). */
    int32_t CHost_RegisterAndStart(const PresentationPluginCTable* table, CHost* host,
                                   const char* commandLine);
    /* Encrypts `clear` and decrypts the result with the buffer protocol; 0 when the text
     * came back unchanged, -102 when it came back different, else the failing code. */
    int32_t CHost_RoundTrip(const PresentationPluginCTable* table, const char* clear);
    /* The identity into `out` (size bytes); the code of GetIdentity. */
    int32_t CHost_Identity(const PresentationPluginCTable* table, char* out, uint32_t size);

    int CHost_Notices(const CHost* host);
    int CHost_SetupNotices(const CHost* host);
    int CHost_StopCompletes(const CHost* host);
    /* Callbacks that carried another host context than the one registered. */
    int CHost_WrongContexts(const CHost* host);

#ifdef __cplusplus
}
#endif

#endif
