// Statistics snapshots as the VPN client API hands them to StatsCB: the detail values of a
// connected tunnel, one active protocol, `routes` split routes and `firewallRules` rules.
//
// Routes: four in five are secured; of each kind three in four are IPv4 and one in four
// IPv6; one in ten names the hosts it serves. Firewall rules: one in four has an IPv6
// destination, one in eight the destination "any". The applied counts equal the delivered
// routes, so no note row is added.
//
// Two variants differ only in one applied count (variant 1 reports one secured IPv4 route
// fewer applied, or one applied where none is delivered): their notices are the same text,
// but alternating them changes an applied count, so every report rebuilds the lists.
//
// Threads: any thread; a snapshot is used by one thread at a time.
#pragma once

#include "platform/vpnapi/VpnData.h"

#include <cstddef>
#include <memory>

namespace bench
{
std::unique_ptr<VPNStats> MakeStats(std::size_t routes, std::size_t firewallRules, int variant);
} // namespace bench
