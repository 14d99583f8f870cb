// The fixed vocabulary of the UI protocol: the four numbered enumerations whose numbers the
// module uses internally while the documents carry only their names, and the lookups between
// numbers and names.
//
// Threads and locks (tags: ThreadTags.h of the SDK):
// [any thread; no lock] for every declaration here: every table and map is built when the
// library is loaded and is never written afterwards. A value outside its table gives the
// empty name; a lookup never adds anything to a map.
//
// Names returned by reference live as long as the library stays loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// State of the tray icon; its name is the value of the attribute "state" of a notice.
enum class TrayState : std::int32_t
{
    Error = 0,
    Attention = 1,
    NonCompliant = 2,
    Transition = 3,
    Neutral = 4,
    Trusted = 5,
    Good = 6,
    Paused = 7,
};

// The value of the attribute "type" of a notice's root. 6 has no name: a parsed notice of
// that type is rejected.
enum class NoticeType : std::int32_t
{
    Setup = 0,
    Popup = 1,
    Update = 2,
    Quit = 3,
    ApiLog = 4,
    RefreshUi = 5,
    NoNoticeType = 6,
    RefreshApprovalWizardUi = 7,
};

// The element name of a control. NoControl is the type of every element whose name is none
// of the control names ("row", "wdguiNotice" ...) and of a null control.
enum class ControlType : std::int32_t
{
    Label = 0,
    Button = 1,
    AutoSizeButton = 2,
    CheckBox = 3,
    ComboBox = 4,
    Popup = 5,
    TextBox = 6,
    PasswordBox = 7,
    TextArea = 8,
    RadioGroup = 9,
    MenuItem = 10,
    TrayState = 11,
    ProgressMeter = 12,
    CloseButton = 13,
    OutlineListBox = 14,
    ListBox = 15,
    Timer = 16,
    WebBrowser = 17,
    NoControl = 19,
};

// Events a control can raise. Each has a handler attribute ("OnPress") whose value is the
// handler name the host reports, and a submit-list attribute ("OnPressID") naming the
// controls whose values the host includes in the event document.
enum class ControlEvent : std::int32_t
{
    OnPress = 0,
    OnSelect = 1,
    OnDoubleClick = 2,
    OnPressEnter = 3,
    OnOK = 4,
    OnCancel = 5,
    OnClose = 6,
    OnError = 7,
    OnBrowseEvent = 8,
};

// Names of values ("Good", "popup", "button", "OnPress", "OnPressID"). A value
// outside its table gives a reference to an empty string.
const std::string& TrayStateName(TrayState state);
const std::string& NoticeTypeName(NoticeType type);
const std::string& ControlTypeName(ControlType type);
const std::string& HandlerAttributeName(ControlEvent event);
const std::string& SubmitListAttributeName(ControlEvent event);

// The priority order of tray states, the states that need the user's attention first:
// Error, Attention, NonCompliant, Transition, Paused, Neutral, Trusted, Good. True when `a`
// comes before `b`; values outside the list come after it, ordered by value.
bool TrayStatePrecedes(TrayState a, TrayState b);

// The control type whose name is exactly `name` (byte-wise, case-sensitive); NoControl for
// any other name and for null.
ControlType ControlTypeOfName(const char* name);
// The same for the `length` bytes at `name`, which need no terminator.
ControlType ControlTypeOfName(const char* name, std::size_t length);

// True when `name` is exactly one of the control names.
bool IsControlName(const char* name);

// The notice type with exactly this name, searched in ascending value order; nothing for an
// unknown name or null.
std::optional<NoticeType> NoticeTypeOfName(const char* name);
