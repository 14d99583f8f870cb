// Export macro of the VPN client API library stand-in.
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
