// Prompt descriptions for the VPN client API simulator, shared by the test suites and the
// fuzz targets: a prompt entry, a web sign-on entry with every attribute set, the common
// user-name and password prompt, a preference, and a statistics report's many routes. Built without
// GoogleTest, so that the fuzz build links it too (library quorlin_prompt_builders,
// tests/support/PromptBuilders.cmake).
//
// Threads: [any thread; no lock]; each call returns a new value.
#pragma once

#include "platform/vpnapi/VpnApiSim.h"

#include <cstdint>
#include <string>
#include <vector>

namespace prompt_builders
{
// An entry of `type` (PromptEntry's types: 0 text, 1 password, 7 web sign-on ...).
PromptEntryDesc Field(std::wstring name, std::wstring label, int type,
                      std::wstring value = std::wstring());
// A web sign-on entry (type 7) with start and final URL, cookie and error cookie names, a
// timeout of 90 seconds, a user agent and two ignored host names; `external` asks for a
// browser outside the host.
PromptEntryDesc WebSignOn(std::wstring name, bool external = false);
// A prompt of type 0 with a user name and a password entry.
PromptDesc LoginPrompt();
// A preference of `type` (PromptEntryType::Checkbox or Choice) whose value and entry value
// are both `value`; a choice offers `options`.
PreferenceDesc Preference(std::uint32_t id, std::wstring name, std::wstring label, int type,
                          std::wstring value, std::vector<std::wstring> options = {});
// `count` secure routes, all distinct: route i is the i-th /24 network counted up from
// 10.0.0.0, with no host list; the report's applied IPv4 count says `count` as well.
void AddNumberedSecureRoutes(StatsDesc& report, int count);
} // namespace prompt_builders
