// Prompt descriptions shared by the test suites and the fuzz targets.
#include "tests/support/PromptBuilders.h"

#include <string>
#include <utility>

namespace prompt_builders
{
// Sets only these four members; the rest of the entry keeps its defaults. A caller that needs
// more, as WebSignOn does with sso, adds it to the returned entry.
PromptEntryDesc Field(std::wstring name, std::wstring label, int type, std::wstring value)
{
    PromptEntryDesc entry;
    entry.name = std::move(name);
    entry.label = std::move(label);
    entry.type = type;
    entry.value = std::move(value);
    return entry;
}

PromptEntryDesc WebSignOn(std::wstring name, bool external)
{
    PromptEntryDesc entry = Field(std::move(name), L"", PromptEntryType::WebSignOn);
    PromptEntryBase::SingleAttributes sso;
    sso.startUrl = L"https://idp.example/start";
    sso.finalUrl = L"https://idp.example/done";
    sso.cookieName = L"session";
    sso.errorCookieName = L"session_error";
    sso.timeout = 90;
    sso.userAgent = L"QuorlinAgent/1";
    sso.externalBrowser = external;
    sso.ignoredFqdns = {L"a.example", L"b.example"};
    entry.sso = sso;
    return entry;
}

PromptDesc LoginPrompt()
{
    PromptDesc prompt;
    prompt.type = ConnectPromptType::Credentials;
    prompt.message = L"Please enter your username and password.";
    prompt.submit = L"Connect";
    prompt.entries = {Field(L"username", L"Username:", PromptEntryType::Text),
                      Field(L"password", L"Password:", PromptEntryType::Password)};
    return prompt;
}

PreferenceDesc Preference(std::uint32_t id, std::wstring name, std::wstring label, int type,
                          std::wstring value, std::vector<std::wstring> options)
{
    PreferenceDesc preference;
    preference.id = id;
    preference.name = std::move(name);
    preference.label = std::move(label);
    preference.type = type;
    preference.value = value;
    // Must follow the copy into preference.value: the move leaves the parameter's text
    // unspecified, so in the other order the two members could differ.
    preference.entryValue = std::move(value);
    preference.options = std::move(options);
    return preference;
}

void AddNumberedSecureRoutes(StatsDesc& report, int count)
{
    // The index is split over the second and third octets: i = 300 gives 300 / 256 = 1 and 300 %
    // 256 = 44, so 10.1.44.0. Routes are appended to those already in the report.
    for (int i = 0; i < count; ++i)
        report.secureRoutes.push_back(
            RouteDesc{L"10." + std::to_wstring(i / 256) + L"." + std::to_wstring(i % 256) + L".0",
                      L"255.255.255.0", L""});
    // Sets the count instead of adding to it, so the report should start without secure routes.
    // The field has 16 bits: count must not exceed 65535, which also keeps the second octet at or
    // below 255.
    report.appliedSecureV4 = static_cast<std::uint16_t>(count);
}
} // namespace prompt_builders
