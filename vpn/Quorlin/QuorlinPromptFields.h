// Prompt field types: one row per entry type of the VPN client API (PromptEntryType), saying
// what the entry becomes in a credential form and on the preferences page. The credential
// prompts (QuorlinPrompts.cpp, QuorlinPromptAnswers.cpp, QuorlinWebSignOn.cpp) and the
// preferences page (QuorlinPreferences.cpp) decide every question about a type by reading
// its row; a new type is one new row here (and, if it needs a new shape, the code for it).
//
// Also the small pieces that the prompt files share: the popups' ids, the controls' ids
// made from an entry's name, and the submit list.
//
// Ownership and lifetime: constant tables and values; FieldTypeOf hands out a reference
// into a table of static storage.
#pragma once

#include "gui_sdk/src/Plugins/PresentationPluginCommon/ThreadTags.h"
#include "platform/vpnapi/VpnData.h"
#include "xmlui/XmlUINotice.h"
#include "xmlui/XmlVocabulary.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorlin
{
// [any thread; no lock] The popups' ids and the log text of a null entry.
constexpr const char* CredentialDialog = "credential_dialog";
constexpr const char* BrowserDialog = "browser_dialog";
constexpr const char* NullEntryMessage = "NULL prompt entry pointer in ConnectPromptInfo, skipping";

// [any thread; no lock] What an entry becomes in the credential form.
enum class FormShape
{
    LabelOnly,   // a row with its label, nothing to enter
    TextField,   // a row with its label and a text or password box
    ChoiceField, // a row with its label and a choice list; the last one reports its selection
    Banner,      // a read-only text area below the fields (the last banner wins)
    WebSignOn,   // its control is in the browser popup; the form only submits its name
};

// [any thread; no lock] How a submitted value goes back into the entry.
enum class ReadBack
{
    Nothing,       // nothing to save
    Text,          // the control's "value"; empty is refused for a visible entry
    ProtectedText, // as Text, protected by the host: decrypted; empty keeps a held value
    Selection,     // the selected item of the choice list; empty is refused
    Refuse,        // the module cannot save it: the submit is refused
};

// [any thread; no lock] What a preference of this type becomes on the preferences page.
enum class PrefShape
{
    Unsupported, // logged, no control
    CheckBox,    // a checkbox; "false" greys out the rows nested under it
    Choice,      // a label and a choice list
};

// [any thread; no lock] One row of the table: constant.
struct PromptFieldType
{
    std::int32_t entryType; // the PromptEntryType value; -1 for every type not listed
    // ---- the credential form
    FormShape form;
    ControlType formControl; // the input control (NoControl: none in the credential popup)
    const char* maxLength;   // "maxlength" of a text field
    bool showsValue;         // a text field starts with the entry's value (a password never)
    ReadBack readBack;
    bool submits;         // its id is in the submit list of the form
    bool submitsOnEnter;  // Enter in its control submits the form (and carries the list)
    bool needsCredential; // it needs the credential popup (not only the browser popup)
    // ---- the preferences page
    PrefShape pref;
    const char* prefValue;    // the event attribute that holds the new value
    const char* prefSaveFail; // the warning when the value cannot be saved
};

// [any thread; no lock] The row of `entryType`; the row of unknown types for one not listed.
const PromptFieldType& FieldTypeOf(std::int32_t entryType);

// [any thread; no lock] Logs NullEntryMessage at `importance` under `function`.
void LogNullEntry(char importance, const char* function);

// [any thread; no lock] `visit(entry, row)` for each entry of `entries` in order, with the row
// of its type; a null entry is logged (LogNullEntry) and passed over.
template <typename Visit>
void ForEachField(const std::vector<PromptEntry*>& entries, char importance, const char* function,
                  Visit&& visit)
{
    for (const PromptEntry* entry : entries)
    {
        if (entry == nullptr)
        {
            LogNullEntry(importance, function);
            continue;
        }
        visit(*entry, FieldTypeOf(entry->getPromptType()));
    }
}

// [any thread; no lock] The UTF-8 id of an API name; nothing when the name does not convert
// (the control is then left out: a null id gives a null control, on which every operation
// does nothing).
std::optional<std::string> IdOf(const std::wstring& name);
// [any thread; no lock]
inline const char* IdPtr(const std::optional<std::string>& id)
{
    return id ? id->c_str() : nullptr;
}
// [any thread; no lock] The id of the label beside the control `id`.
std::optional<std::string> LabelIdOf(const std::optional<std::string>& id);

// [any thread; no lock] A line for the message history: the display text of `key`.
void AddPromptHistory(XmlUINotice& notice, const char* key);

// The ids whose values the host returns with a submit: names joined by "," in entry order.
// [any thread; no lock] A value, used by one thread at a time.
class FieldList
{
public:
    // [any thread; no lock] Appends `id`; nothing for an id that did not convert.
    void Append(const std::optional<std::string>& id);
    // [any thread; no lock] The list so far.
    const char* c_str() const { return m_text.c_str(); }
    // [any thread; no lock] Its length in bytes.
    std::size_t size() const { return m_text.size(); }

private:
    // [any thread; no lock] The caller's own.
    std::string m_text;
};
} // namespace quorlin
