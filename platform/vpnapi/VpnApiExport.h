// Export macro of the VPN client API library stand-in.
// Binary interface: the exported classes and functions pass standard-library types (strings,
// functions, containers) and C++ classes across the DLL boundary. That holds only for
// clients built by the same compiler with the same C++ runtime version, allocating from the
// same C run-time heap (on Windows each of our DLLs carries its own static copy of that
// runtime); no exception may cross the boundary in either direction.
#pragma once

#if defined(_WIN32)
#if defined(VPNAPI_BUILD)
#define VPNAPI_API __declspec(dllexport)
#else
#define VPNAPI_API __declspec(dllimport)
#endif
#else
#define VPNAPI_API __attribute__((visibility("default")))
#endif
