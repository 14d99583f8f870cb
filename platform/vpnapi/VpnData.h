// The VPN client API's data classes: statistics, routes, firewall rules, protocols,
// credential prompts and preferences. All texts are wchar_t strings (UTF-16 on Windows).
//
// These are plain values defined in this header. The API (or its simulator, VpnApiSim)
// builds them from plain descriptions and hands them to the client's callbacks; objects
// passed by reference to a callback, and the pointer lists they return, are valid only
// during that callback unless stated otherwise (ConnectPromptInfo: see there).
//
// Threads: an object is used by one thread at a time (the client's worker thread).
#pragma once

#include "platform/runtime/SecureString.h"
#include "platform/runtime/UITranslator.h"
#include "platform/vpnapi/VpnApiExport.h"
#include "platform/vpnapi/VpnApiValues.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------------------
// Statistics

class RouteInfo
{
public:
    RouteInfo() = default;
    RouteInfo(std::wstring network, std::wstring subnet, std::wstring hostNames)
        : m_network(std::move(network)), m_subnet(std::move(subnet)),
          m_hostNames(std::move(hostNames))
    {
    }
    const std::wstring& getNetwork() const { return m_network; }
    const std::wstring& getSubnet() const { return m_subnet; }
    // Host names served by this route, as one display text; empty for none.
    const std::wstring& getHostNames() const { return m_hostNames; }

    // A 32-bit fingerprint of a route list, equal for equal lists (null entries count).
    static std::uint32_t HashCombine(const std::vector<RouteInfo*>& routes)
    {
        std::uint32_t h = 2166136261u; // FNV-1a over the texts, with separators
        auto mix = [&h](const std::wstring& s)
        {
            for (wchar_t c : s)
            {
                h ^= static_cast<std::uint32_t>(c);
                h *= 16777619u;
            }
            h ^= 0xFFu;
            h *= 16777619u;
        };
        for (const RouteInfo* r : routes)
        {
            if (!r)
            {
                h ^= 0x5Au;
                h *= 16777619u;
                continue;
            }
            mix(r->m_network);
            mix(r->m_subnet);
            mix(r->m_hostNames);
        }
        return h;
    }

private:
    std::wstring m_network, m_subnet, m_hostNames;
};

class FirewallInfo
{
public:
    FirewallInfo() = default;
    FirewallInfo(std::wstring permission, std::wstring iface, std::wstring protocol,
                 std::wstring srcPorts, std::wstring dstAddr, std::wstring dstPorts)
        : m_permission(std::move(permission)), m_interface(std::move(iface)),
          m_protocol(std::move(protocol)), m_srcPorts(std::move(srcPorts)),
          m_dstAddr(std::move(dstAddr)), m_dstPorts(std::move(dstPorts))
    {
    }
    const std::wstring& getPermission() const { return m_permission; }
    const std::wstring& getInterface() const { return m_interface; }
    const std::wstring& getProtocol() const { return m_protocol; }
    const std::wstring& getSrcPortRange() const { return m_srcPorts; }
    const std::wstring& getDstAddr() const { return m_dstAddr; }
    const std::wstring& getDstPortRange() const { return m_dstPorts; }

private:
    std::wstring m_permission, m_interface, m_protocol, m_srcPorts, m_dstAddr, m_dstPorts;
};

class ProtocolInfo
{
public:
    static constexpr const wchar_t* Protocol = L"Protocol";
    static constexpr const wchar_t* Cipher = L"Cipher";
    static constexpr const wchar_t* Compression = L"Compression";

    ProtocolInfo() = default;
    ProtocolInfo(bool active, std::wstring protocol, std::wstring cipher, std::wstring compression)
        : m_active(active), m_protocol(std::move(protocol)), m_cipher(std::move(cipher)),
          m_compression(std::move(compression))
    {
    }
    bool isActive() const { return m_active; }
    // The value of one of the keys above; empty for any other key. The text is the
    // object's own (or a process-wide empty one), valid during the callback.
    const std::wstring& getProtocolValue(const std::wstring& key) const
    {
        static const std::wstring none;
        if (key == Protocol)
            return m_protocol;
        if (key == Cipher)
            return m_cipher;
        if (key == Compression)
            return m_compression;
        return none;
    }

private:
    bool m_active = false;
    std::wstring m_protocol, m_cipher, m_compression;
};

class VPNStatsBase
{
public:
    VPNStatsBase() = default;
    VPNStatsBase(const VPNStatsBase&) = delete;
    VPNStatsBase& operator=(const VPNStatsBase&) = delete;
    VPNStatsBase(VPNStatsBase&&) = default;
    VPNStatsBase& operator=(VPNStatsBase&&) = default;

    // The value of a statistics key; a key without a value gives the translated
    // UITranslator::NotAvailable, as the API does. The text is the object's own, valid
    // during the callback: a report reads its values without copying them.
    const std::wstring& getStatValue(const std::wstring& key) const
    {
        auto it = m_values.find(key);
        if (it != m_values.end())
            return it->second;
        if (m_notAvailable.empty())
            m_notAvailable = UITranslator::Translate(UITranslator::NotAvailable);
        return m_notAvailable;
    }
    // Lists valid during the callback; entries may be null.
    const std::vector<RouteInfo*>& getSecureRoutes() const { return m_secureView; }
    const std::vector<RouteInfo*>& getNonsecureRoutes() const { return m_nonsecureView; }
    const std::vector<FirewallInfo*>& getFirewallInfo() const { return m_firewallView; }
    const std::vector<ProtocolInfo*>& getProtocolInfo() const { return m_protocolView; }
    std::uint16_t getAppliedSecureRouteCount(bool ipv6) const
    {
        return ipv6 ? m_appliedSecureV6 : m_appliedSecureV4;
    }
    std::uint16_t getAppliedNonsecureRouteCount(bool ipv6) const
    {
        return ipv6 ? m_appliedNonsecureV6 : m_appliedNonsecureV4;
    }

    // Building (the API's side). A std::nullopt entry becomes a null pointer in the list.
    void SetValue(const std::wstring& key, const std::wstring& value) { m_values[key] = value; }
    void AddSecureRoute(std::optional<RouteInfo> r) { Add(m_secure, m_secureView, std::move(r)); }
    void AddNonsecureRoute(std::optional<RouteInfo> r)
    {
        Add(m_nonsecure, m_nonsecureView, std::move(r));
    }
    void AddFirewallRule(std::optional<FirewallInfo> f)
    {
        Add(m_firewall, m_firewallView, std::move(f));
    }
    void AddProtocol(std::optional<ProtocolInfo> p)
    {
        Add(m_protocols, m_protocolView, std::move(p));
    }
    void SetApplied(std::uint16_t secureV4, std::uint16_t secureV6, std::uint16_t nonsecureV4,
                    std::uint16_t nonsecureV6)
    {
        m_appliedSecureV4 = secureV4;
        m_appliedSecureV6 = secureV6;
        m_appliedNonsecureV4 = nonsecureV4;
        m_appliedNonsecureV6 = nonsecureV6;
    }

private:
    template <typename T>
    static void Add(std::vector<std::unique_ptr<T>>& owned, std::vector<T*>& view,
                    std::optional<T> item)
    {
        if (item)
        {
            owned.push_back(std::make_unique<T>(std::move(*item)));
            view.push_back(owned.back().get());
        }
        else
        {
            view.push_back(nullptr);
        }
    }

    std::map<std::wstring, std::wstring> m_values;
    mutable std::wstring m_notAvailable; // what getStatValue gives for a key without a value
    std::vector<std::unique_ptr<RouteInfo>> m_secure, m_nonsecure;
    std::vector<std::unique_ptr<FirewallInfo>> m_firewall;
    std::vector<std::unique_ptr<ProtocolInfo>> m_protocols;
    std::vector<RouteInfo*> m_secureView, m_nonsecureView;
    std::vector<FirewallInfo*> m_firewallView;
    std::vector<ProtocolInfo*> m_protocolView;
    std::uint16_t m_appliedSecureV4 = 0, m_appliedSecureV6 = 0;
    std::uint16_t m_appliedNonsecureV4 = 0, m_appliedNonsecureV6 = 0;
};

class VPNStats : public VPNStatsBase
{
public:
    // Statistics keys. The key text is the name itself.
    static constexpr const wchar_t* State = L"State";
    static constexpr const wchar_t* TunnelingMode = L"TunnelingMode";
    static constexpr const wchar_t* TunnelingModeV6 = L"TunnelingModeV6";
    static constexpr const wchar_t* DynamicTunnelExclusion = L"DynamicTunnelExclusion";
    static constexpr const wchar_t* DynamicTunnelInclusion = L"DynamicTunnelInclusion";
    static constexpr const wchar_t* TimeConnected = L"TimeConnected";
    static constexpr const wchar_t* SessionDisconnect = L"SessionDisconnect";
    static constexpr const wchar_t* MgmtTunState = L"MgmtTunState";
    static constexpr const wchar_t* ClientAddress = L"ClientAddress";
    static constexpr const wchar_t* ClientAddressV6 = L"ClientAddressV6";
    static constexpr const wchar_t* ServerAddress = L"ServerAddress";
    static constexpr const wchar_t* BytesSent = L"BytesSent";
    static constexpr const wchar_t* BytesReceived = L"BytesReceived";
    static constexpr const wchar_t* PacketsSent = L"PacketsSent";
    static constexpr const wchar_t* PacketsReceived = L"PacketsReceived";
    static constexpr const wchar_t* ControlPacketsSent = L"ControlPacketsSent";
    static constexpr const wchar_t* ControlPacketsReceived = L"ControlPacketsReceived";
    static constexpr const wchar_t* AdministrativeDomain = L"AdministrativeDomain";
    static constexpr const wchar_t* ProfileName = L"ProfileName";
    static constexpr const wchar_t* ProxyHostName = L"ProxyHostName";
    static constexpr const wchar_t* ProxyAddress = L"ProxyAddress";
    static constexpr const wchar_t* ProxyPort = L"ProxyPort";
    static constexpr const wchar_t* FipsMode = L"FipsMode";
    static constexpr const wchar_t* TrustedNetworkDetectionMode = L"TrustedNetworkDetectionMode";
    static constexpr const wchar_t* AlwaysOnMode = L"AlwaysOnMode";
    static constexpr const wchar_t* MUSStatus = L"MUSStatus";
    static constexpr const wchar_t* MUSHost = L"MUSHost";

    // The display label of a statistics key (the overview's row labels).
    static std::wstring getTranslatedLabel(const std::wstring& key)
    {
        static const std::pair<const wchar_t*, const char*> labels[] = {
            {BytesSent, "Bytes Sent:"},
            {BytesReceived, "Bytes Received:"},
            {TimeConnected, "Time Connected:"},
            {SessionDisconnect, "Session Disconnect:"},
            {ClientAddress, "Client Address (IPv4):"},
            {ClientAddressV6, "Client Address (IPv6):"},
            {ServerAddress, "Server Address:"},
            {State, "State:"}};
        for (const auto& l : labels)
            if (key == l.first)
                return UITranslator::Translate(l.second);
        return key;
    }
};

// ---------------------------------------------------------------------------------------
// Credential prompts

class PromptEntryBase
{
public:
    // Web sign-on settings of a PromptEntryType::WebSignOn entry.
    struct SingleAttributes
    {
        std::wstring startUrl;
        std::wstring finalUrl;
        std::wstring cookieName;
        std::wstring errorCookieName;
        std::uint32_t timeout = 0; // seconds
        std::wstring userAgent;
        bool externalBrowser = false;
        std::vector<std::wstring> ignoredFqdns; // client-certificate requests ignored
    };
    const SingleAttributes& getSingleAttributes() const { return m_single; }
    void SetSingleAttributes(SingleAttributes a) { m_single = std::move(a); }

private:
    SingleAttributes m_single;
};

// One field of a prompt; its type is a PromptEntryType value (VpnApiValues.h).
class PromptEntry : public PromptEntryBase
{
public:
    // The prompt name of the network-access entry, whose label is shown as sub-status.
    static constexpr const wchar_t* NetAccess = L"net_access";

    PromptEntry() = default;
    PromptEntry(std::wstring name, std::wstring label, int type, const std::wstring& value)
        : m_name(std::move(name)), m_label(std::move(label)), m_type(type), m_value(value)
    {
    }
    const std::wstring& getPromptName() const { return m_name; }
    const std::wstring& getPromptLabel() const { return m_label; }
    int getPromptType() const { return m_type; }
    // The value; kept in a self-wiping buffer (it may be a password).
    std::wstring getValue() const { return std::wstring(m_value.view()); }
    const SecureWString& getSecureValue() const { return m_value; }
    bool setValue(const std::wstring& value)
    {
        m_value.Assign(value);
        return true;
    }
    bool setValue(const SecureWString& value)
    {
        m_value = value;
        return true;
    }
    const std::vector<std::wstring>& getValueOptions() const { return m_options; }
    bool isVisible() const { return m_visible; }
    bool isEnabled() const { return m_enabled; }
    bool isEntryGroup() const { return m_group; }

    void SetOptions(std::vector<std::wstring> o) { m_options = std::move(o); }
    void SetVisible(bool v) { m_visible = v; }
    void SetEnabled(bool e) { m_enabled = e; }
    void SetEntryGroup(bool g) { m_group = g; }

private:
    std::wstring m_name, m_label;
    int m_type = 0;
    SecureWString m_value;
    std::vector<std::wstring> m_options;
    bool m_visible = true, m_enabled = true, m_group = false;
};

class ConnectPromptInfoBase
{
public:
    bool isAutoSubmit() const { return m_autoSubmit; }
    // The action-button state the prompt asks for: an ActionButtonState value, or another
    // value that makes no statement.
    int getActionButtonState() const { return m_actionState; }
    void SetAutoSubmit(bool a) { m_autoSubmit = a; }
    void SetActionButtonState(int s) { m_actionState = s; }

private:
    bool m_autoSubmit = false;
    int m_actionState = 0;
};

// A credential prompt; its type is a ConnectPromptType value (VpnApiValues.h).
// Lifetime: the API keeps the object valid until the client answers it with
// ClientIfc::UserSubmit or a new prompt arrives (the simulator keeps every prompt of a
// session until detach). The three setters are answers to the API and are recorded.
class VPNAPI_API ConnectPromptInfo : public ConnectPromptInfoBase
{
public:
    ConnectPromptInfo();
    ~ConnectPromptInfo();
    ConnectPromptInfo(const ConnectPromptInfo&) = delete;
    ConnectPromptInfo& operator=(const ConnectPromptInfo&) = delete;

    int getConnectPromptType() const { return m_type; }
    // In display order; entries may be null.
    const std::vector<PromptEntry*>& getListPromptEntry() const { return m_view; }
    // Number of non-null entries.
    std::size_t countPromptEntry() const { return m_entries.size(); }
    const std::wstring& getMessage() const { return m_message; }
    const std::wstring& getSubmitButtonName() const { return m_submit; }
    int getAuthenticationError() const { return m_authError; }
    bool hasEnrollmentCA() const { return m_enrollmentCA; }

    void setUseEnrollmentCA(bool use);
    void setCanceled(bool canceled);
    void setResponseError(int code);

    bool isCanceled() const { return m_canceled; }
    bool getUseEnrollmentCA() const { return m_useEnrollmentCA; }
    int getResponseError() const { return m_responseError; }

    // Building (the API's side).
    void SetType(int t) { m_type = t; }
    void SetMessage(std::wstring m) { m_message = std::move(m); }
    void SetSubmitButtonName(std::wstring s) { m_submit = std::move(s); }
    void SetAuthenticationError(int e) { m_authError = e; }
    void SetEnrollmentCA(bool e) { m_enrollmentCA = e; }
    // A null entry is kept as a null pointer in the list. Returns the entry (or null).
    PromptEntry* AddEntry(std::optional<PromptEntry> entry);

private:
    int m_type = 0;
    std::wstring m_message, m_submit;
    int m_authError = 0;
    bool m_enrollmentCA = false;
    bool m_useEnrollmentCA = false;
    bool m_canceled = false;
    int m_responseError = 0;
    std::vector<std::unique_ptr<PromptEntry>> m_entries;
    std::vector<PromptEntry*> m_view;
};

// ---------------------------------------------------------------------------------------
// Preferences

using PreferenceId = std::uint32_t;

class Preference
{
public:
    Preference() = default;
    Preference(PreferenceId id, std::wstring value, std::optional<PromptEntry> entry)
        : m_id(id), m_value(std::move(value))
    {
        if (entry)
            m_entry = std::make_unique<PromptEntry>(std::move(*entry));
    }
    PreferenceId getPreferenceId() const { return m_id; }
    const std::wstring& getPreferenceValue() const { return m_value; }
    // False (and no change) when the preference refuses the value.
    bool setPreferenceValue(const std::wstring& value)
    {
        if (m_refuseSet)
            return false;
        m_value = value;
        return true;
    }
    // May be null.
    PromptEntry* getPromptEntry() const { return m_entry.get(); }
    void SetRefuseSet(bool r) { m_refuseSet = r; }

private:
    PreferenceId m_id = 0;
    std::wstring m_value;
    std::unique_ptr<PromptEntry> m_entry;
    bool m_refuseSet = false;
};

class PreferenceInfoBase
{
public:
    // (preference, depth) pairs in display order; depth 0 is top level, a higher depth is
    // nested under the item before it. Preferences may be null.
    void getAllPreferencesSorted(std::vector<std::pair<Preference*, unsigned>>& out) const
    {
        out.clear();
        for (const auto& item : m_items)
            out.emplace_back(item.first.get(), item.second);
    }
    // True when a preference with this id exists; `out` is set to it.
    bool getPreference(PreferenceId id, Preference*& out) const
    {
        out = nullptr;
        for (const auto& item : m_items)
            if (item.first && item.first->getPreferenceId() == id)
            {
                out = item.first.get();
                return true;
            }
        return false;
    }
    // Building (the API's side); a null preference stays null in the list.
    void Add(std::unique_ptr<Preference> pref, unsigned depth)
    {
        m_items.emplace_back(std::move(pref), depth);
    }

private:
    std::vector<std::pair<std::unique_ptr<Preference>, unsigned>> m_items;
};

class PreferenceInfo : public PreferenceInfoBase
{
};
