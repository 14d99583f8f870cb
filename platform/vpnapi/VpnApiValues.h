// The numbers the VPN client API speaks: connection states and sub-states, operating-mode
// bits, prompt and entry types, message types, window hints, client types and the few
// answer codes a client reports back. This header is their one home: the module, the
// simulator, the reference host and the tests name them from here.
//
// The API passes and returns these as plain integers (StateCB's state, getPromptType(),
// isOperatingMode's mask ...), and it may report values that are not named here. So each
// set is an unscoped enum with a fixed underlying type inside a namespace of its own: the
// names are scoped (ConnectionState::Connected) and compare, switch and combine with the API's
// integers without casts. Only the values a client tells apart are named.
//
// Constants only; usable from any thread.
#pragma once

#include <cstdint>

// Connection state: StateCB's first argument.
namespace ConnectionState
{
enum Value : std::int32_t
{
    Initializing = 0,
    Connected = 1,
    Reconnecting = 2,
    Disconnecting = 3,
    Disconnected = 4,
    Pausing = 5,
    Paused = 6,
    Unknown = 7, // a client shows nothing for it
    Connecting = 8,
};
} // namespace ConnectionState

// StateCB's second argument. Values other than these are only remembered by a client.
namespace ConnectionSubState
{
enum Value : std::int32_t
{
    None = 0,
    Attention = 2,        // the connection needs the user's attention
    AttentionAlt = 0x400, // the same, for another reason
};
} // namespace ConnectionSubState

// Operating-mode bits, asked one at a time with ClientIfc::isOperatingMode.
namespace OperatingMode
{
enum Value : std::uint32_t
{
    LockedDown = 0x10,         // the host list is never editable; the host may not quit
    UntrustedOverride = 0x20,  // with it, TrustedNetwork does not count
    CancelIgnores = 0x40,      // a cancelled prompt stays with the API: Cancel reads Ignore
    AutomaticSelection = 0x80, // the API picks the host; the list shows that and is disabled
    DisconnectAllowed = 0x100, // the user may disconnect
    TrustedNetwork = 0x800,    // the disconnected client is on a trusted network
    HostEditable = 0x1000,     // the user may type a host (unless LockedDown)
};
} // namespace OperatingMode

// ConnectPromptInfo::getConnectPromptType(). Other values are ordinary credential prompts.
namespace ConnectPromptType
{
enum Value : std::int32_t
{
    Credentials = 0,
    StatusOnly = 4,    // no dialog (unless OperatingMode::CancelIgnores)
    BrowserCookie = 5, // web sign-on, a visible browser that fetches a cookie
    BrowserHidden = 6, // web sign-on, a hidden browser that browses with a time-out
};
} // namespace ConnectPromptType

// PromptEntry::getPromptType(), for prompt fields and for a preference's entry alike.
// 5 has no input control and cannot be saved.
namespace PromptEntryType
{
enum Value : std::int32_t
{
    Text = 0,
    Password = 1,
    Banner = 2,
    Choice = 3, // a group choice when PromptEntry::isEntryGroup()
    Label = 4,
    Checkbox = 6, // a yes/no preference; in a credential prompt a label that cannot be saved
    WebSignOn = 7,
};
} // namespace PromptEntryType

// The action-button state a prompt asks for (ConnectPromptInfoBase::getActionButtonState);
// other values make no statement.
namespace ActionButtonState
{
enum Value : std::int32_t
{
    Enabled = 1,
    Disabled = 2,
};
} // namespace ActionButtonState

// ConnectPromptInfo::getAuthenticationError().
namespace AuthenticationError
{
enum Value : std::int32_t
{
    EnrollOnly = 86, // with an enrolment CA and no entries: only the certificate button
};
} // namespace AuthenticationError

// ConnectPromptInfo::setResponseError(): what went wrong in the embedded browser.
namespace BrowserResponseError
{
enum Value : std::int32_t
{
    None = 0,
    Other = 1,
    BadServerCertificate = 2,
    Navigating = 3,
    GettingCookie = 4,
    Timeout = 5,
    ClientCertificate = 7,
    Aborted = 8,
};
} // namespace BrowserResponseError

// NoticeCB's message type.
namespace MessageType
{
enum Value : std::int32_t
{
    Error = 0,
    Warning = 1,
    Status = 2,
    StatusOther = 3,
    Notification = 4,
    WebPage = 5, // a JSON text asking for a web page
    Info = 6,
    Alert = 7, // short-lived; an empty text closes it
    Critical = 8,
};
} // namespace MessageType

// ExitNoticeCB's return code, where it means more than a number to show.
namespace ExitCode
{
enum Value : std::int32_t
{
    NeedsConfirmation = 100004, // the user must confirm before the client exits
};
} // namespace ExitCode

// WMHintCB's hint.
namespace WMHint
{
enum Value : std::int32_t
{
    Hide = 0,
    Show = 1,
    Quit = 2,
    RefreshHosts = 3,
    RefreshPreferences = 4,
    ShowConnecting = 5,
    CloseCredentials = 6,
};
} // namespace WMHint

// ClientIfc::attach's client type.
namespace ClientType
{
enum Value : std::int32_t
{
    Gui = 0,
    GuiStartBeforeLogon = 1,
};
} // namespace ClientType
