// The demo: a built-in story played against the VPN client API simulator's "demo"
// behaviour profile, through the same runner as the scenarios, and rendered for a person
// after every step: start, pick a server, connect, accept the login banner, sign in, watch
// the statistics, disconnect, quit. Between the steps it pauses briefly (not with
// `fast`).
//
// With `showXml`, every step's screen is followed by the documents the step caused: the
// events the host sent and the notices the plug-in sent, in the order observed (a
// password only in its protected form, masked).
//
// A plug-in that cannot be loaded ends the demo before the story: the loader's error goes
// to `err`.
//
// Threads: host thread. Returns the exit status: 0 when the story ran to its end, 1 when a
// step could not be run or the plug-in could not be loaded.
#pragma once

#include "tools/quorlin-host/ScenarioRunner.h"

#include <ostream>

struct DemoOptions
{
    bool fast = false;    // no pauses between the steps
    bool showXml = false; // the documents under every step
};

int RunDemo(const HostOptions& options, const DemoOptions& demo, std::ostream& out,
            std::ostream& err, bool terminal);
