// The step language of scenario files in short, as `quorlin-host help steps` prints it.
// docs/scenarios.md is the full reference (records, screen model, the numbers in steps);
// a step added to the runner is added there and, with its help, to its table (the host's
// steps: CScenarioRunner::HostSteps; the simulator's: SimulatorSteps), which this prints.
//
// Any thread; the text is made afresh on each call.
#pragma once

#include <string>

std::string StepHelpText();
