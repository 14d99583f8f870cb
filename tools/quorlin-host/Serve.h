// `quorlin-host serve`: the reference host with a browser page (see WebSession.h and
// WebServer.h). Loads, registers and starts the plug-in against the simulator, prints the
// page's address (with its token) and serves until SIGINT or SIGTERM; then it ends as a
// host must: Stop, wait for OnStopComplete, Unregister, dispose.
//
//   quorlin-host serve [--port N] [--interface c|cpp] [--library PATH]
//                      [--profile demo|none] [--open]
//
// Threads: the calling thread becomes the host thread.
#pragma once

#include <string>
#include <vector>

// `args` are the arguments after "serve". Exit status: 0 after a clean end, 1 when the
// plug-in could not be started or the port not opened, 2 on bad usage.
int RunServe(const std::vector<std::string>& args);

// The usage lines of serve, for the program's help.
extern const char* const kServeUsage;
