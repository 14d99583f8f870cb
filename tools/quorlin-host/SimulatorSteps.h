// The scenario steps that drive the VPN client API simulator ({"vpn": ...}): set its
// answers, inject its callbacks, switch its behaviour profile. Each step's fields are
// checked before anything is done: a missing or misspelt field, a value of the wrong
// kind or a text that is not UTF-8 makes the whole step fail with a message, and the
// simulator is left as it was.
//
// Threads: host thread. Injected callbacks reach the plug-in later, on its worker thread.
#pragma once

#include "tools/quorlin-host/Transcript.h"

#include <string>

// Runs one simulator step. False, with `error` telling why, when it cannot be run.
bool RunSimulatorStep(const Json& step, std::string& error);
