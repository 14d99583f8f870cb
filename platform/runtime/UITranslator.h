// UITranslator: display texts by key. A key is the English source text; Translate gives
// the display text in the current language as a wide string (English here, so the key
// itself, widened).
//
// Threads: any thread.
#pragma once

#include "platform/runtime/RuntimeExport.h"

#include <string>

// Only Translate is exported: the keys are inline constants of every user.
class UITranslator
{
public:
    // A null key gives an empty text.
    WENDRAL_RUNTIME_API static std::wstring Translate(const char* key);

    // Tile, actions and popups
    static constexpr const char* Connect = "Connect";
    // The literal is compiled into every library that uses it, so a changed wording reaches a user
    // only when that user is rebuilt. Two libraries may hold the same key at different addresses:
    // compare keys by their characters, not by pointer.
    static constexpr const char* Disconnect = "Disconnect";
    static constexpr const char* Cancel = "Cancel";
    static constexpr const char* OK = "OK";
    static constexpr const char* VPN = "VPN";
    static constexpr const char* Accept = "Accept";
    static constexpr const char* Reset = "Reset";
    static constexpr const char* Ignore = "Ignore";
    static constexpr const char* Dismiss = "Dismiss";
    static constexpr const char* PopupTitle = "Wendral Secure Client";
    static constexpr const char* VPNTileTitleTooltip = "Virtual private network connection";
    static constexpr const char* VPNComboboxTooltip = "Select the secure gateway to connect to";
    // The three combo box tooltips differ by what the text offers: select only, select or type,
    // and type only for a box with an empty list. A change of wording in one usually concerns the
    // other two.
    static constexpr const char* VPNComboboxEditTooltip =
        "Select or type the secure gateway to connect to";
    static constexpr const char* VPNComboboxEditAndEmptyTooltip =
        "Type the secure gateway to connect to";
    static constexpr const char* AutomaticSelection = "Automatic Selection";
    // Messages and questions
    static constexpr const char* BannerAccepted = "Banner accepted.";
    static constexpr const char* BannerDeclined = "Banner declined.";
    static constexpr const char* VPNCredentialsEntered = "VPN credentials entered.";
    static constexpr const char* VPNCredentialsCancelled = "VPN credentials entry cancelled.";
    // Only a text: showing it cancels nothing. It states that the attempt has already ended, so it
    // fits only a path that really cancels the connection.
    static constexpr const char* VPNCredentialFormTooLarge =
        "The sign-in form is too large to show. The connection attempt was cancelled.";
    // The product name is spelled out again here instead of being built from PopupTitle, so a new
    // name has to be entered in both. The separator is a plain hyphen because Translate keeps only
    // 7-bit characters.
    static constexpr const char* VPNBrowserPopupTitle = "Wendral Secure Client - Sign In";
    static constexpr const char* GetCertificate = "Get Certificate";
    static constexpr const char* OpenBrowser = "Open Browser";
    static constexpr const char* OpenBrowserPrompt = "Open the page in your browser?";
    static constexpr const char* CertAlwaysTrust =
        "Always trust this server and import the certificate";
    static constexpr const char* ConnectAnyway = "Connect Anyway";
    static constexpr const char* CancelConnection = "Cancel Connection";
    // Three ASCII dots, not the single ellipsis character. AsciiToWide works byte by byte: U+2026
    // is the three bytes E2 80 A6 in UTF-8, each of them 0x80 or above, and would be displayed as
    // three U+FFFD characters.
    static constexpr const char* ChangeSettings = "Change Settings...";
    static constexpr const char* KeepMeSafe = "Keep Me Safe";
    // Statistics
    static constexpr const char* ExportStats = "Export Stats...";
    static constexpr const char* ConnectionInformation = "Connection Information";
    // The colon belongs to the key and Translate returns it too, so code that shows this label
    // must not add another.
    static constexpr const char* State = "State:";
    static constexpr const char* Disconnected = "Disconnected";
    static constexpr const char* NotAvailable = "Not Available";
    static constexpr const char* TunnelMode = "Tunnel Mode (IPv4):";
    static constexpr const char* TunnelModeV6 = "Tunnel Mode (IPv6):";
    static constexpr const char* DynamicTunnelExclusion = "Dynamic Tunnel Exclusion:";
    static constexpr const char* DynamicTunnelInclusion = "Dynamic Tunnel Inclusion:";
    static constexpr const char* Duration = "Duration:";
    // A finished text, not a format: Translate returns these eight characters unchanged.
    static constexpr const char* DurationDefault = "00:00:00";
    static constexpr const char* SessionDisconnect = "Session Disconnect:";
    static constexpr const char* SessionDisconnectNone = "None";
    // Translate sees the text, never the constant's name. Where the two differ, as here, search
    // for the text to find the constant behind a displayed label.
    static constexpr const char* MgmtTunState = "Management Connection State:";
    static constexpr const char* AddressInformation = "Address Information";
    static constexpr const char* Client = "Client (IPv4):";
    static constexpr const char* ClientV6 = "Client (IPv6):";
    static constexpr const char* Server = "Server:";
    static constexpr const char* Bytes = "Bytes";
    static constexpr const char* Sent = "Sent:";
    static constexpr const char* Received = "Received:";
    static constexpr const char* Frames = "Frames";
    static constexpr const char* ControlFrames = "Control Frames";
    static constexpr const char* ClientManagement = "Client Management";
    static constexpr const char* AuthorizedDomain = "Administrative Domain:";
    static constexpr const char* ProfileName = "Profile Name:";
    static constexpr const char* TransportInformation = "Transport Information";
    static constexpr const char* Protocol = "Protocol:";
    static constexpr const char* Cipher = "Cipher:";
    static constexpr const char* Compression = "Compression:";
    static constexpr const char* ProxyAddress = "Proxy Address:";
    static constexpr const char* NoProxy = "No Proxy";
    static constexpr const char* FeatureConfiguration = "Feature Configuration";
    static constexpr const char* FipsMode = "FIPS Mode:";
    static constexpr const char* TrustedNetworkDetection = "Trusted Network Detection:";
    static constexpr const char* AlwaysOn = "Always On:";
    static constexpr const char* SecureMobilitySolution = "Secure Mobility Solution";
    static constexpr const char* Status = "Status:";
    static constexpr const char* Appliance = "Appliance:";
    // The address family is part of the text, so the IPv4 and IPv6 headings are separate keys and
    // neither is derived from the other.
    static constexpr const char* NonSecuredRoutes = "Non-Secured Routes (IPv4)";
    static constexpr const char* NonSecuredRoutesIPv6 = "Non-Secured Routes (IPv6)";
    static constexpr const char* SecuredRoutes = "Secured Routes (IPv4)";
    static constexpr const char* SecuredRoutesIPv6 = "Secured Routes (IPv6)";
    static constexpr const char* FwIPv4GroupHeader = "Firewall Rules (IPv4)";
    static constexpr const char* FwIPv6GroupHeader = "Firewall Rules (IPv6)";
    static constexpr const char* FwInterface = "Interface";
    static constexpr const char* FwPermission = "Permission";
    // A different key from Protocol, whose text ends in a colon; the two cannot be swapped without
    // changing what is displayed.
    static constexpr const char* FwProtocol = "Protocol";
    static constexpr const char* FwSrcPort = "Source Port";
    static constexpr const char* FwDstPort = "Destination Port";
    static constexpr const char* FwDstAddr = "Destination Address";
    // Translate leaves both %u in place, so the result is still a printf-style format. It needs
    // two unsigned values, the number shown first and the total second: 200 and 350 give "Note:
    // 200 of 350 routes shown". A reworded text must keep both placeholders in this order, since
    // the compiler cannot check a format that is known only at run time.
    static constexpr const char* RouteNote = "Note: %u of %u routes shown";
};
