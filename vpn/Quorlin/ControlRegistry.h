// ControlRegistry: the handler names of the controls that can raise events, each with the
// kind of action its event means, either at top level (the main window's controls) or
// grouped under the id of the popup that holds the control, so that closing the popup drops
// its names.
//
// Ownership and lifetime: the module member m_controls; it lives as long as the module and
// copies every name it is given.
//
// Threads: no lock of its own. Used only with the module lock held, by the worker thread and
// by the host thread during Start.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

// What an event means; UnknownControl is the answer for a name that is not registered.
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

class ControlRegistry
{
public:
    // Records `handlerName` with `kind`, at top level when `parent` is null, else under that
    // popup id. Registering a name again at the same place replaces its kind. A null name
    // does nothing.
    void Add(const char* handlerName, ControlKind kind, const char* parent = nullptr);
    void Add(const std::string& handlerName, ControlKind kind, const char* parent = nullptr);
    // A name that is already registered costs no copy: only its kind is set again.
    void Add(std::string_view handlerName, ControlKind kind, const char* parent = nullptr);

    // Forgets every name registered under `parent`; top-level names stay. Null does nothing.
    void RemoveParent(const char* parent);

    // The kind of `handlerName`: top level first, then the popups in ascending order of id
    // (byte-wise), the first hit winning; UnknownControl when absent or null.
    ControlKind Lookup(const char* handlerName) const;

    void Clear();

private:
    using Names = std::map<std::string, ControlKind, std::less<>>;

    Names m_topLevel;
    std::map<std::string, Names, std::less<>> m_byParent;
};
