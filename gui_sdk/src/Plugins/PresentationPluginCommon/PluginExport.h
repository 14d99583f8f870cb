// Export macro of the plug-in library's public classes and functions.
//
// Building the plug-in (QUORLIN_PLUGIN_BUILD) exports them; the static module library used
// by unit tests (QUORLIN_STATIC_MODULE) needs no decoration; a host that includes these
// headers imports them (it only needs the declarations: it loads the library at run time).
// A macro only: nothing here is owned, shared between threads or locked.
#pragma once

#if defined(QUORLIN_STATIC_MODULE)
#define QUORLIN_PLUGIN_API
#elif defined(_WIN32)
#if defined(QUORLIN_PLUGIN_BUILD)
#define QUORLIN_PLUGIN_API __declspec(dllexport)
#else
#define QUORLIN_PLUGIN_API __declspec(dllimport)
#endif
#else
#define QUORLIN_PLUGIN_API __attribute__((visibility("default")))
#endif
