// The step language of scenario files in short, as `quorlin-host help steps` prints it.
// docs/scenarios.md is the full reference (records, screen model, the numbers in steps);
// a step added to the runner is added here and there.
#pragma once

extern const char* const kStepHelpText;
