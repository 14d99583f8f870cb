// ControlRegistry: the handler names of the controls that can raise events, each with the
// kind of action its event means, either at top level (the main window's controls) or
// grouped under the id of the popup that holds the control, so that closing the popup drops
// its names.
//
// Ownership and lifetime: the module member m_controls; it lives as long as the module and
// copies every name it is given.
//
// Threads and locks (tags: ThreadTags.h): no lock of its own; every operation is
// [any thread; holds the module's m_lock]: the worker thread's work, and Start on the host
// thread.
#pragma once

#include "gui_sdk/src/Plugins/PresentationPluginCommon/ThreadTags.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

// [any thread; no lock] What an event means; UnknownControl is the answer for a name that is not
// registered.
enum class ControlKind : std::int32_t
{
    ActionPress = 0,
    HeadendSelect = 1,
    GroupSelect = 2,
    PromptCancel = 3,
    PromptSubmit = 4,
    PromptEnrollCertificate = 5,
    BrowserError = 6,
    BannerAccept = 7,
    BannerDecline = 8,
    ReminderOk = 9,
    ReminderClose = 10,
    StatsReset = 11,
    StatsExport = 12,
    PreferenceChange = 13,
    ExportFileOk = 14,
    ExportFileCancel = 15,
    CertBlockedSettings = 16,
    CertBlockedCancel = 17,
    CertWarningConnect = 18,
    CertWarningCancel = 19,
    ExitConfirm = 20,
    EphemeralAlertOk = 21,
    EphemeralAlertClose = 22,
    UnknownControl = 23,
};

// [any thread; holds the module's m_lock] Every operation, as its tag below says.
class ControlRegistry
{
public:
    // [any thread; holds the module's m_lock] Records `handlerName` with `kind`, at top level
    // when `parent` is null, else under that popup id. Registering a name again at the same
    // place replaces its kind. A null name does nothing.
    void Add(const char* handlerName, ControlKind kind, const char* parent = nullptr);
    void Add(const std::string& handlerName, ControlKind kind, const char* parent = nullptr);
    // [any thread; holds the module's m_lock] A name that is already registered costs no copy:
    // only its kind is set again.
    void Add(std::string_view handlerName, ControlKind kind, const char* parent = nullptr);

    // [any thread; holds the module's m_lock] Forgets every name registered under `parent`;
    // top-level names stay. Null does nothing.
    void RemoveParent(const char* parent);

    // [any thread; holds the module's m_lock] The kind of `handlerName`: top level first, then
    // the popups in ascending order of id (byte-wise), the first hit winning; UnknownControl
    // when absent or null.
    ControlKind Lookup(const char* handlerName) const;

    // [any thread; holds the module's m_lock]
    void Clear();

private:
    using Names = std::map<std::string, ControlKind, std::less<>>;

    // [any thread; holds the module's m_lock] The two tables, as every operation.
    Names m_topLevel;
    std::map<std::string, Names, std::less<>> m_byParent;
};
