/*
 * Builds a VPNStats object whose content depends on the arguments alone, so equal calls give equal
 * data. MakeStats sets fixed detail values and two protocols, then derives each route and rule
 * from its index n by remainders, with Route turning the index into a network. The applied counts
 * are tallied while the routes are added and handed over after that loop, once `variant` has had
 * its effect.
 */
#include "bench/StatsInput.h"

#include <string>

namespace bench
{
namespace
{
std::wstring Number(std::size_t n)
{
    return std::to_wstring(n);
}

// Distinct networks: 10.a.b.0/24 and 2001:db8:a:b::/64.
RouteInfo Route(std::size_t n, bool ipv6)
{
    const std::size_t a = (n / 256) % 256;
    const std::size_t b = n % 256;
    std::wstring hosts;
    // From MakeStats only secured IPv4 routes get here: an n ending in 3 has n % 5 = 3 and an even
    // n / 5.
    if (n % 10 == 3)
    {
        hosts = L"app" + Number(n) + L".corp.example.com";
    }
    if (ipv6)
    {
        return RouteInfo(L"2001:db8:" + Number(a) + L":" + Number(b) + L"::", L"64", hosts);
    }
    return RouteInfo(L"10." + Number(a) + L"." + Number(b) + L".0", L"255.255.255.0", hosts);
}
} // namespace

std::unique_ptr<VPNStats> MakeStats(std::size_t routes, std::size_t firewallRules, int variant)
{
    auto stats = std::make_unique<VPNStats>();
    stats->SetValue(VPNStats::State, L"Connected");
    stats->SetValue(VPNStats::TunnelingMode, L"Split Include");
    stats->SetValue(VPNStats::TunnelingModeV6, L"Split Include");
    stats->SetValue(VPNStats::DynamicTunnelExclusion, L"None");
    stats->SetValue(VPNStats::DynamicTunnelInclusion, L"None");
    stats->SetValue(VPNStats::TimeConnected, L"01:02:03");
    stats->SetValue(VPNStats::SessionDisconnect, L"None");
    stats->SetValue(VPNStats::MgmtTunState, L"Disconnected (user tunnel active)");
    stats->SetValue(VPNStats::ClientAddress, L"10.250.1.17");
    stats->SetValue(VPNStats::ClientAddressV6, L"2001:db8:ffff::17");
    stats->SetValue(VPNStats::ServerAddress, L"198.51.100.7");
    stats->SetValue(VPNStats::BytesSent, L"48213377");
    stats->SetValue(VPNStats::BytesReceived, L"918273645");
    stats->SetValue(VPNStats::PacketsSent, L"81234");
    stats->SetValue(VPNStats::PacketsReceived, L"712345");
    stats->SetValue(VPNStats::ControlPacketsSent, L"1234");
    stats->SetValue(VPNStats::ControlPacketsReceived, L"1201");
    stats->SetValue(VPNStats::AdministrativeDomain, L"corp.example.com");
    stats->SetValue(VPNStats::ProfileName, L"Corporate VPN");
    stats->SetValue(VPNStats::ProxyAddress, L"192.0.2.80");
    stats->SetValue(VPNStats::ProxyPort, L"8080");
    stats->SetValue(VPNStats::FipsMode, L"Disabled");
    stats->SetValue(VPNStats::TrustedNetworkDetectionMode, L"Disabled");
    stats->SetValue(VPNStats::AlwaysOnMode, L"Disabled");
    stats->SetValue(VPNStats::MUSStatus, L"Unconfirmed");
    stats->SetValue(VPNStats::MUSHost, L"Not Available");
    stats->AddProtocol(ProtocolInfo(false, L"TLS", L"RSA_AES_256_SHA1", L"None"));
    stats->AddProtocol(ProtocolInfo(true, L"DTLS", L"ECDHE_RSA_AES_256_GCM_SHA384", L"None"));

    std::uint16_t secureV4 = 0, secureV6 = 0, nonsecureV4 = 0, nonsecureV6 = 0;
    for (std::size_t n = 0; n < routes; ++n)
    {
        // The pattern repeats every 20 routes: n = 15 to 19 are IPv6, and 4, 9, 14 and 19 are
        // nonsecured. That gives 12 secured IPv4, 4 secured IPv6, 3 nonsecured IPv4 and 1
        // nonsecured IPv6.
        const bool secure = n % 5 != 4;
        const bool ipv6 = (n / 5) % 4 == 3;
        if (secure)
        {
            stats->AddSecureRoute(Route(n, ipv6));
            ++(ipv6 ? secureV6 : secureV4);
        }
        else
        {
            stats->AddNonsecureRoute(Route(n, ipv6));
            ++(ipv6 ? nonsecureV6 : nonsecureV4);
        }
    }
    if (variant != 0)
    {
        // One fewer applied than delivered adds no note; one applied in a family without
        // a delivered route adds none either.
        secureV4 = secureV4 > 0 ? static_cast<std::uint16_t>(secureV4 - 1) : 1;
    }
    // All four arguments have the same type, so a swapped pair would still compile.
    stats->SetApplied(secureV4, secureV6, nonsecureV4, nonsecureV6);

    for (std::size_t n = 0; n < firewallRules; ++n)
    {
        std::wstring destination;
        // Tested before n % 4 == 1, which holds for 5 as well. Of eight rules, n = 5 gets "any", n
        // = 1 an IPv6 address and the other six IPv4.
        if (n % 8 == 5)
        {
            destination = L"any";
        }
        else if (n % 4 == 1)
        {
            destination = L"2001:db8:100:" + Number(n % 256) + L"::1";
        }
        else
        {
            destination = L"172.16." + Number(n % 256) + L".1";
        }
        stats->AddFirewallRule(FirewallInfo(n % 3 == 0 ? L"Deny" : L"Permit",
                                            n % 2 == 0 ? L"Tunnel" : L"Public", L"TCP",
                                            L"1024-65535", destination, Number(1 + n % 1000)));
    }
    return stats;
}
} // namespace bench
