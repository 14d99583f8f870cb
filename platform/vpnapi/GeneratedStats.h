// The routes and firewall rules that a statistics report makes up as it is built
// (StatsDesc::generatedRoutes, generatedRules: a stats step's "generate"), for reports of a
// realistic size that a step of a few bytes asks for. Route i is the i-th /24 network
// counted up from 10.0.0.0 (all distinct); rule i permits (even i) or denies (odd i) TCP to
// port 1024 + i % 64,000 of an address in the i-th network.
//
// Threads: [any thread; no lock] they change only the report they are given, which the
// caller owns.
#pragma once

#include "platform/vpnapi/VpnData.h"

#include <cstddef>

// Appends `routes` made-up secured routes to `stats`.
void AddGeneratedRoutes(VPNStats& stats, std::size_t routes);
// Appends `rules` made-up firewall rules to `stats`.
void AddGeneratedRules(VPNStats& stats, std::size_t rules);
