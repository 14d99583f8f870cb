// The steps that drive the VPN client API simulator ({"vpn": ...}), in the scenario step
// language: set its answers, inject its callbacks, switch its behaviour profile. Each
// step's fields are checked before anything is done: a missing or misspelt field, a value
// of the wrong kind or a text that is not UTF-8 makes the whole step fail with a message,
// and the simulator is left as it was.
//
// Built into the stand-in (for the file of steps named by WENDRAL_VPNAPI_SCRIPT) and into
// the reference host (its scenario files); each has its own copy.
//
// Threads: any thread. Injected callbacks reach the client later, on its worker thread.
#pragma once

#include "platform/vpnapi/StepFields.h"

#include <functional>
#include <string>
#include <vector>

class VpnApiSim;

// A checked step, ready to be run on the simulator.
using SimAction = std::function<void(VpnApiSim&)>;

// One simulator step: its name, its fields and what it does as `quorlin-host help steps`
// shows them (each may run over lines split at "\n"; the help's lines stand beside the
// fields' last ones), whether the reference host's browser page may send it, and its
// reader, which checks the step's fields and makes its action (throws StepError).
struct SimulatorStepRow
{
    const char* name;
    const char* fields;
    const char* help;
    bool fromPage;
    SimAction (*read)(CStepFields&);
};
// [any thread; no lock] Every simulator step, in the order of the help; never changes.
const std::vector<SimulatorStepRow>& SimulatorSteps();
// [any thread; no lock] The row of the simulator step `name`; null for no such step.
const SimulatorStepRow* FindSimulatorStep(const std::string& name);

// Reads one simulator step into `action`. False, with `error` telling why, when the step
// is not one. The fields "vpn" and "nowait" are the step's own; any other unknown field
// is an error.
bool ParseSimulatorStep(const Json& step, SimAction& action, std::string& error);
// Reads one simulator step and runs it on the process's simulator.
bool RunSimulatorStep(const Json& step, std::string& error);
