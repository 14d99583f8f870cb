// The export macro and the calling convention of the plug-in boundary, for any plug-in
// library built on this SDK and for its hosts.
//
// - PRESENTATION_PLUGIN_API marks what a plug-in library exports: a library defines
//   PRESENTATION_PLUGIN_BUILD while it is built (exports); a static build of the same code,
//   linked straight into a program, defines PRESENTATION_PLUGIN_STATIC (no decoration); a
//   host that includes these headers gets the import form (it only needs the declarations:
//   it loads the library at run time).
// - PRESENTATION_CALL is the calling convention of every exported function and of every
//   function pointer of the C interface: __cdecl on Windows (the callers clean the stack;
//   the exported names are undecorated), the platform's own convention elsewhere. The
//   member functions of the C++ interfaces use the compiler's member convention (on 32-bit
//   Windows __thiscall: `this` in ECX, the callee pops its arguments).
// Macros only: nothing here is owned, shared between threads or locked.
#pragma once

#if defined(PRESENTATION_PLUGIN_STATIC)
#define PRESENTATION_PLUGIN_API
#elif defined(_WIN32)
#if defined(PRESENTATION_PLUGIN_BUILD)
#define PRESENTATION_PLUGIN_API __declspec(dllexport)
#else
#define PRESENTATION_PLUGIN_API __declspec(dllimport)
#endif
#else
#define PRESENTATION_PLUGIN_API __attribute__((visibility("default")))
#endif

#if defined(_WIN32)
#define PRESENTATION_CALL __cdecl
#else
#define PRESENTATION_CALL
#endif
