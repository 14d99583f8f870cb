// The demo: a built-in story played against the VPN client API simulator's "demo"
// behaviour profile, through the same runner as the scenarios, and rendered for a person
// after every step: start, pick a server, connect, accept the login banner, sign in, watch
// the statistics, disconnect, quit. Between the steps it pauses briefly (not with
// `fast`).
//
// Threads: host thread. Returns the exit status: 0 when the story ran to its end, 1 when a
// step could not be run.
#pragma once

#include "tools/quorlin-host/ScenarioRunner.h"

#include <ostream>

int RunDemo(const HostOptions& options, bool fast, std::ostream& out, bool terminal);
