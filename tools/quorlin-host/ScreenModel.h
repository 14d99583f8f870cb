// CScreenModel: the host's picture of its screen, built from the notices as a host applies
// them, and changed by what the user types, ticks and picks.
//
// - A setup notice lays out the page (the popups stay).
// - An update changes the attributes of the controls already shown, wherever they are (the
//   page or a popup), by id; a control it names that is not shown yet joins the page. A
//   control sent with children gets those children instead of its old ones, except a list
//   control with "updaterows" "true", whose groups and rows are updated by id. A
//   "preferences" element replaces the preferences page.
// - A popup notice opens the popup of its id or replaces it; "dispose" "true" closes it.
//   A popup notice without content for a popup already open only changes its attributes
//   (that is how a popup is hidden and shown again without being rebuilt).
// - The root's "state" sets the tray, "log" entries append to the message history (its
//   newest entries that fit in kHistoryBytes: a host that runs for hours shows what is
//   recent, and sends the history with every screen),
//   "application" records what the host window is asked to do, a "quit" notice ends the
//   run.
// - Sensitive texts are kept in their protected form; they are decrypted (through the
//   plug-in's Decrypt, by the caller) only when the screen is shown to a person (the demo),
//   or written to a transcript that was asked to show secrets. A password typed into a
//   password box is kept in a self-wiping string and never shown unless asked for.
//
// Threads: Apply comes on the plug-in's threads (inside its callbacks); everything else on
// the host thread. Every operation takes the model's own lock, and none calls out while
// holding it. Results are copies.
#pragma once

#include "platform/runtime/SecureString.h"
#include "tools/quorlin-host/NewestKept.h"
#include "tools/quorlin-host/Transcript.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One element as the host keeps it: name, attributes in document order, children.
struct UiNode
{
    std::string name;
    std::vector<std::pair<std::string, std::string>> attrs;
    std::vector<UiNode> children;
    // A password typed into this password box (set by the host, never by a notice).
    std::shared_ptr<const SecureString> typed;
    // On the page's own children: the model's stamp of the child's last change (see
    // CScreenModel::SnapshotSince); 0 elsewhere and on screens made by hand.
    std::uint64_t stamp = 0;

    const std::string* Find(const std::string& attr) const;
    std::string Get(const std::string& attr) const; // "" when missing
    bool IsTrue(const std::string& attr) const;     // exactly "true"
    void Set(const std::string& attr, const std::string& value);
    void Erase(const std::string& attr);
};

// The value a combobox shows and reports: its typed text (an editable box), else its
// selected entry's label; "" when it has neither.
std::string ComboboxValue(const UiNode& box);

// [any thread; no lock] The one rule for which texts of the screen are secrets, for
// everything that records or shows it (the transcript, the page, the wire panel, the saved
// scenario): the value of a password box; the value of a "webbrowser" control (the web
// sign-on's result, the cookie a client gets); and the "value", "tooltip" and
// "messagehistory" of an element marked "sensitive" "true". `sensitive`: the element is so
// marked; its secret texts are then the plug-in's protected form, decrypted only for a
// person, and otherwise clear text that the host keeps to itself (masked as "****").
bool IsSecretAttribute(const std::string& element, const std::string& attr, bool sensitive);

// True for the element names that are controls.
bool IsControlName(const std::string& name);
// The control with this id in the subtree of `root` (controls are matched, not entered);
// null when there is none.
const UiNode* FindControlIn(const UiNode& root, const std::string& id);

struct UiHistoryEntry
{
    std::string text;
    bool sensitive = false; // `text` is the protected form
};

// The bytes of message history texts kept.
inline constexpr std::size_t kHistoryBytes = 256 * 1024;

// A copy of the whole screen.
struct UiScreen
{
    std::string tray;
    UiNode page;                                        // the setup notice's controls
    std::vector<std::pair<std::string, UiNode>> popups; // open popups, in the order opened
    CNewestKept<UiHistoryEntry> history{kHistoryBytes};
    std::vector<std::pair<std::string, std::string>> application;
    bool quit = false;
    std::string exitCode; // of the quit notice, when it gave one
    std::uint64_t version = 0;
    std::uint64_t stamps = 0; // the last stamp given to a child of the page
};

// A control found on the screen.
struct UiFound
{
    bool found = false;
    UiNode control;
    std::string popup;      // the popup that holds it; "" for the page
    bool popupShown = true; // false when that popup has "show" "false"
};

class CScreenModel
{
public:
    enum class Change
    {
        Done,
        NotShown,   // no control with that id
        WrongType,  // not a control of the kind the change needs
        Disabled,   // a user cannot change a disabled control
        NoSuchEntry // select: no entry with that label, and the box is not editable
    };

    // Applies one notice. False when it is not a notice document (nothing changes).
    bool Apply(const char* noticeText);

    // `preferPopup`: where to look first (a submit list names controls of its own popup).
    UiFound Find(const std::string& id, const std::string& preferPopup = std::string()) const;
    Change SetValue(const std::string& id, const std::string& value);
    Change SetPassword(const std::string& id, SecureString value);
    Change SetChecked(const std::string& id, bool checked);
    Change Select(const std::string& id, const std::string& label);
    // The host closes a popup on its own (a file dialog that has been answered).
    void ClosePopup(const std::string& id);
    // Notification and message popups: the user has read them (the demo's screen).
    void DismissTransient();

    UiScreen Snapshot() const;
    // The same copy, except that a child of the page that has not changed since `older` (an
    // earlier copy) was made is moved from `older` instead of copied: a long list then costs
    // nothing. What was moved is left in `older` as an empty node with its stamp, so that a
    // reader of both sees by the stamps alone that it did not change.
    UiScreen SnapshotSince(UiScreen& older) const;
    std::uint64_t Version() const;
    bool QuitRequested() const;

    // The screen as a transcript record's value. Password values and sensitive texts
    // appear as "****" unless `showSecrets`; then `decrypt` turns a protected text into
    // its display text.
    static Json ToJson(const UiScreen& screen,
                       const std::function<std::string(const std::string&)>& decrypt,
                       bool showSecrets);

private:
    mutable std::mutex m_mutex;
    UiScreen m_screen;
};
