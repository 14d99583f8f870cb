// The names of the numbers in VpnApiValues.h that a person picks from: connection states
// and sub-states, message (notice) types, prompt kinds, prompt entry types and window
// hints. Each entry
// takes its number from the enum, so a number has its one home there and its name here,
// beside it; whoever shows these numbers to a person (the reference host's page, its
// side panel) takes the names from these tables and spells none itself.
//
// `name` is the enumerator as written in VpnApiValues.h (what a program refers to);
// `label` is what a person reads.
//
// [any thread; no lock] Constants only.
#pragma once

#include "platform/vpnapi/VpnApiValues.h"

#include <cstddef>
#include <cstdint>

struct VpnApiName
{
    std::int32_t value;
    const char* name;
    const char* label;
};

struct VpnApiNameSet
{
    const char* set; // the namespace in VpnApiValues.h
    const VpnApiName* names;
    std::size_t count;
};

namespace VpnApiNames
{
inline constexpr VpnApiName kConnectionStates[] = {
    {ConnectionState::Initializing, "Initializing", "Initializing"},
    {ConnectionState::Connected, "Connected", "Connected"},
    {ConnectionState::Reconnecting, "Reconnecting", "Reconnecting"},
    {ConnectionState::Disconnecting, "Disconnecting", "Disconnecting"},
    {ConnectionState::Disconnected, "Disconnected", "Disconnected"},
    {ConnectionState::Pausing, "Pausing", "Pausing"},
    {ConnectionState::Paused, "Paused", "Paused"},
    {ConnectionState::Unknown, "Unknown", "Unknown"},
    {ConnectionState::Connecting, "Connecting", "Connecting"},
};

inline constexpr VpnApiName kConnectionSubStates[] = {
    {ConnectionSubState::None, "None", "None"},
    {ConnectionSubState::Attention, "Attention", "Needs attention"},
    {ConnectionSubState::AttentionAlt, "AttentionAlt", "Needs attention (other reason)"},
};

inline constexpr VpnApiName kMessageTypes[] = {
    {MessageType::Error, "Error", "Error"},
    {MessageType::Warning, "Warning", "Warning"},
    {MessageType::Status, "Status", "Status"},
    {MessageType::StatusOther, "StatusOther", "Status (other)"},
    {MessageType::Notification, "Notification", "Notification"},
    {MessageType::WebPage, "WebPage", "Web page request (JSON)"},
    {MessageType::Info, "Info", "Information"},
    {MessageType::Alert, "Alert", "Short-lived alert"},
    {MessageType::Critical, "Critical", "Critical"},
};

inline constexpr VpnApiName kConnectPromptTypes[] = {
    {ConnectPromptType::Credentials, "Credentials", "Credentials"},
    {ConnectPromptType::StatusOnly, "StatusOnly", "Status only"},
    {ConnectPromptType::BrowserCookie, "BrowserCookie", "Web sign-on"},
    {ConnectPromptType::BrowserHidden, "BrowserHidden", "Hidden web sign-on"},
};

inline constexpr VpnApiName kPromptEntryTypes[] = {
    {PromptEntryType::Text, "Text", "Text"},
    {PromptEntryType::Password, "Password", "Password"},
    {PromptEntryType::Banner, "Banner", "Banner"},
    {PromptEntryType::Choice, "Choice", "Choice"},
    {PromptEntryType::Label, "Label", "Label"},
    {PromptEntryType::Checkbox, "Checkbox", "Checkbox"},
    {PromptEntryType::WebSignOn, "WebSignOn", "Web sign-on"},
};

inline constexpr VpnApiName kWindowHints[] = {
    {WMHint::Hide, "Hide", "Hide"},
    {WMHint::Show, "Show", "Show"},
    {WMHint::Quit, "Quit", "Quit"},
    {WMHint::RefreshHosts, "RefreshHosts", "Refresh the servers"},
    {WMHint::RefreshPreferences, "RefreshPreferences", "Refresh the preferences"},
    {WMHint::ShowConnecting, "ShowConnecting", "Show connecting"},
    {WMHint::CloseCredentials, "CloseCredentials", "Close the credentials"},
};

template <std::size_t N> constexpr VpnApiNameSet Set(const char* set, const VpnApiName (&names)[N])
{
    return VpnApiNameSet{set, names, N};
}

// Every table above, under the name of its namespace in VpnApiValues.h.
inline constexpr VpnApiNameSet kSets[] = {
    Set("ConnectionState", kConnectionStates), Set("ConnectionSubState", kConnectionSubStates),
    Set("MessageType", kMessageTypes),         Set("ConnectPromptType", kConnectPromptTypes),
    Set("PromptEntryType", kPromptEntryTypes), Set("WMHint", kWindowHints),
};
} // namespace VpnApiNames
