// The table of prompt field types and the prompt files' shared pieces.
#include "vpn/Quorlin/QuorlinPromptFields.h"

#include "platform/runtime/CAppLog.h"
#include "platform/runtime/TextConv.h"
#include "platform/vpnapi/VpnApiValues.h"
#include "vpn/Quorlin/Quorlin.h"

namespace quorlin
{
namespace
{
// entry type, form shape, form control, max length, shows value, read back, submits, submits
// on Enter, needs the credential popup, preference shape, preference value, save warning.
constexpr PromptFieldType FieldTypes[] = {
    {PromptEntryType::Text, FormShape::TextField, ControlType::TextBox, "32", true, ReadBack::Text,
     true, true, true, PrefShape::Unsupported, nullptr, nullptr},
    {PromptEntryType::Password, FormShape::TextField, ControlType::PasswordBox, "40", false,
     ReadBack::ProtectedText, true, true, true, PrefShape::Unsupported, nullptr, nullptr},
    {PromptEntryType::Banner, FormShape::Banner, ControlType::TextArea, nullptr, true,
     ReadBack::Nothing, false, false, false, PrefShape::Unsupported, nullptr, nullptr},
    {PromptEntryType::Choice, FormShape::ChoiceField, ControlType::ComboBox, nullptr, true,
     ReadBack::Selection, true, false, true, PrefShape::Choice, "value",
     "setPreferenceValue failed to save combobox value"},
    {PromptEntryType::Label, FormShape::LabelOnly, ControlType::NoControl, nullptr, false,
     ReadBack::Nothing, false, false, false, PrefShape::Unsupported, nullptr, nullptr},
    {PromptEntryType::Checkbox, FormShape::LabelOnly, ControlType::NoControl, nullptr, false,
     ReadBack::Refuse, false, false, false, PrefShape::CheckBox, "checked",
     "setPreferenceValue failed to save checkbox"},
    {PromptEntryType::WebSignOn, FormShape::WebSignOn, ControlType::WebBrowser, nullptr, false,
     ReadBack::Text, true, false, false, PrefShape::Unsupported, nullptr, nullptr},
};

constexpr PromptFieldType UnknownFieldType = {-1,
                                              FormShape::LabelOnly,
                                              ControlType::NoControl,
                                              nullptr,
                                              false,
                                              ReadBack::Refuse,
                                              false,
                                              false,
                                              false,
                                              PrefShape::Unsupported,
                                              nullptr,
                                              nullptr};
} // namespace

const PromptFieldType& FieldTypeOf(std::int32_t entryType)
{
    for (const PromptFieldType& row : FieldTypes)
    {
        if (row.entryType == entryType)
        {
            return row;
        }
    }
    return UnknownFieldType;
}

void LogNullEntry(char importance, const char* function)
{
    WENDRAL_LOG(importance, function, QUORLIN_SOURCE, "%s", NullEntryMessage);
}

std::optional<std::string> IdOf(const std::wstring& name)
{
    return wendral::WideToUtf8(name);
}

std::optional<std::string> LabelIdOf(const std::optional<std::string>& id)
{
    if (!id)
    {
        return std::nullopt;
    }
    return *id + "_lbl";
}

void AddPromptHistory(XmlUINotice& notice, const char* key)
{
    notice.CreateElement("log").SetTranslated("messagehistory", key);
}

void FieldList::Append(const std::optional<std::string>& id)
{
    if (!id)
    {
        return;
    }
    if (!m_text.empty())
    {
        m_text += ',';
    }
    m_text += *id;
}
} // namespace quorlin
