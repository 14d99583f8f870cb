// The routes and rules a report makes up; see GeneratedStats.h.
#include "platform/vpnapi/GeneratedStats.h"

#include <string>

namespace
{
// The decimal digits of `n`, written backwards from `end`; returns where they begin.
wchar_t* PutDecimal(std::size_t n, wchar_t* end)
{
    do
    {
        *--end = static_cast<wchar_t>(L'0' + n % 10);
        n /= 10;
    } while (n != 0);
    return end;
}

// "a.b.c.last" of the i-th /24 network counted up from 10.0.0.0, made in one allocation:
// a report of 200,000 routes is made of them.
std::wstring GeneratedAddress(std::size_t i, std::size_t last)
{
    wchar_t text[48];
    wchar_t* const end = text + sizeof text / sizeof text[0];
    wchar_t* at = PutDecimal(last, end);
    for (const std::size_t part : {i % 256, i / 256 % 256, 10 + i / 65536})
    {
        *--at = L'.';
        at = PutDecimal(part, at);
    }
    return std::wstring(at, end);
}

std::wstring Decimal(std::size_t n)
{
    wchar_t text[24];
    wchar_t* const end = text + sizeof text / sizeof text[0];
    return std::wstring(PutDecimal(n, end), end);
}
} // namespace

void AddGeneratedRoutes(VPNStats& stats, std::size_t routes)
{
    const std::wstring mask = L"255.255.255.0";
    for (std::size_t i = 0; i < routes; ++i)
        stats.AddSecureRoute(RouteInfo(GeneratedAddress(i, 0), mask, std::wstring()));
}

void AddGeneratedRules(VPNStats& stats, std::size_t rules)
{
    for (std::size_t i = 0; i < rules; ++i)
        stats.AddFirewallRule(FirewallInfo(i % 2 == 0 ? L"Permit" : L"Deny", L"Tunnel", L"TCP",
                                           L"Any", GeneratedAddress(i, 1 + i % 254),
                                           Decimal(1024 + i % 64000)));
}
