// The preferences page: built from the VPN client's preferences, greyed out while they must
// not change, saved on every change.
//
// The page is one "row" per listed preference inside a "preferences" element, with the
// controls its entry type's row in QuorlinPromptFields.h names: a checkbox for a yes/no
// preference, a label and a combobox for a choice.
// m_prefControls maps each control id of the latest page to its preference, and the
// page's handler names live in m_controls under "tag_prefs"; both are rebuilt with every
// page, so only the controls of the latest page are routed.
//
// Threads: worker thread (event dispatch, state reports, hints) or the host thread during
// Start; the caller holds m_lock.
#include "vpn/Quorlin/ClientIfcImpl.h"
#include "vpn/Quorlin/Quorlin.h"
#include "vpn/Quorlin/QuorlinPromptFields.h"

#include "platform/runtime/CAppLog.h"
#include "platform/runtime/TextConv.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace quorlin;

namespace
{
constexpr const char* PrefsParent = "tag_prefs";

// The two preferences that the page never shows a control for.
bool IsHiddenPreference(const std::wstring& promptName)
{
    return promptName == L"ProxySettings" || promptName == L"PublicProxyServerAddress";
}

constexpr const char* LoadFunction = "CVpnQuorlin::LoadPreferences";

void LogUnsupported(const char* function, int type)
{
    WENDRAL_LOG(LOG_WARNING, function, QUORLIN_SOURCE,
                "Unsupported preference type (%x) encountered", static_cast<unsigned>(type));
}

// Which rows of the page are forced disabled by the rows above them. A row's parent is the
// latest row one level shallower with no shallower row after it; the rows nested under an
// unchecked yes/no preference, or under a row forced disabled itself, are forced disabled.
class PreferenceNesting
{
public:
    // A row without a control: its nested rows follow its parent's answer.
    void EnterHidden(std::int64_t depth)
    {
        const bool hasParent = PopTo(depth);
        const bool forced = hasParent ? m_ancestors.back().second : depth == m_disabledDepth;
        m_ancestors.emplace_back(depth, forced);
    }
    // A row with a control; true when it is forced disabled. `unchecked` forces the rows
    // nested under it.
    bool Enter(std::int64_t depth, bool unchecked)
    {
        const bool hasParent = PopTo(depth);
        bool forced = depth == m_disabledDepth;
        if (!forced && depth < m_disabledDepth)
            m_disabledDepth = -1;
        if (hasParent)
            forced = m_ancestors.back().second;
        m_ancestors.emplace_back(depth, forced || unchecked);
        return forced;
    }
    // For a row whose depth skips a level (it has no parent): from this depth on, while the
    // list stays at it, preferences are shown disabled, as they are nested under a yes/no
    // preference whose answer is "no".
    void DisableBelow(std::int64_t depth) { m_disabledDepth = depth + 1; }

private:
    // Drops the rows that cannot be the parent of a row at `depth`; true when it has one.
    bool PopTo(std::int64_t depth)
    {
        while (!m_ancestors.empty() && m_ancestors.back().first >= depth)
            m_ancestors.pop_back();
        return !m_ancestors.empty() && m_ancestors.back().first == depth - 1;
    }

    std::vector<std::pair<std::int64_t, bool>> m_ancestors;
    std::int64_t m_disabledDepth = -1;
};

// A yes/no preference's checkbox; returns its handler name.
std::string AddPreferenceCheckbox(XmlUINotice& notice, const XmlNode& row, const Preference& pref,
                                  const PromptEntry& entry, const std::string& name,
                                  std::int64_t depth, bool disabled)
{
    XmlUICtrl checkbox = notice.GetControl(ControlType::CheckBox, name.c_str(), row);
    checkbox.SetAttribute("label", entry.getPromptLabel());
    checkbox.SetAttribute("checked", pref.getPreferenceValue() == L"true");
    checkbox.SetAttribute("disabled", disabled);
    if (depth != 0)
        checkbox.SetAttribute("class", "pref-indent");
    return checkbox.SetHandler(ControlEvent::OnPress, name.c_str());
}

// A choice preference's label and list; returns the list's handler name.
std::string AddPreferenceChoice(XmlUINotice& notice, const XmlNode& row, const PromptEntry& entry,
                                const std::string& name, std::int64_t depth, bool disabled)
{
    const std::string labelId = name + "_lbl";
    XmlUICtrl lbl = notice.GetControl(ControlType::Label, labelId.c_str(), row);
    lbl.SetAttribute("value", entry.getPromptLabel());
    lbl.SetAttribute("disabled", disabled);
    if (depth != 0)
        lbl.SetAttribute("class", "pref-indent");

    XmlUICtrl combo = notice.GetControl(ControlType::ComboBox, name.c_str(), row);
    combo.SetAttribute("editable", false);
    combo.SetAttribute("disabled", disabled);
    const std::optional<std::string> current = wendral::WideToUtf8(entry.getValue());
    for (const std::wstring& option : entry.getValueOptions())
    {
        XmlNode item = combo.AppendChild("comboitem");
        const std::optional<std::string> text = wendral::WideToUtf8(option);
        if (text)
            item.SetAttribute("label", text->c_str());
        if (text && current && *text == *current)
            item.SetAttribute("selected", true);
    }
    return combo.SetHandler(ControlEvent::OnSelect, name.c_str());
}

// The prompt entry of a listed preference, or null (with the warning that names `function`)
// for a null preference or one without a prompt entry.
const PromptEntry* EntryOf(const Preference* pref, const char* function)
{
    if (!pref)
    {
        WENDRAL_LOG(LOG_WARNING, function, QUORLIN_SOURCE,
                    "NULL preference pointer encountered in PreferenceInfo, skipping");
        return nullptr;
    }
    const PromptEntry* entry = pref->getPromptEntry();
    if (!entry)
        WENDRAL_LOG(LOG_WARNING, function, QUORLIN_SOURCE,
                    "NULL prompt entry pointer in PreferenceInfo, skipping");
    return entry;
}
} // namespace

void CVpnQuorlin::RefreshPrefs(XmlUINotice* notice)
{
    m_preferenceInfo = m_clientIfc ? m_clientIfc->getPreferences() : nullptr;
    if (!m_preferenceInfo)
    {
        WENDRAL_LOG(LOG_ERROR, "CVpnQuorlin::RefreshPrefs", QUORLIN_SOURCE,
                    "Unable to acquire preference access");
        return;
    }
    if (!m_prefsLoaded)
        return;

    if (notice)
    {
        LoadPreferences(*notice, m_preferenceInfo);
        return;
    }

    XmlUINotice own(NoticeType::Update);
    LoadPreferences(own, m_preferenceInfo);
    XmlUICtrl combobox = PopulateHeadendCombobox(own);
    UpdateHeadendTooltip(own, combobox);
    SendXmlNotice(own);
}

void CVpnQuorlin::LoadPreferences(XmlUINotice& notice, const std::shared_ptr<PreferenceInfo>& info)
{
    m_prefControls.clear();
    m_controls.RemoveParent(PrefsParent);
    if (!info)
        return;

    XmlNode application = notice.CreateElement("application");
    const bool lockedDown = m_clientIfc && m_clientIfc->isOperatingMode(OperatingMode::LockedDown);
    application.SetAttribute("disableQuit", lockedDown);

    XmlNode page = notice.CreateElement("preferences");
    std::vector<std::pair<Preference*, unsigned>> items;
    info->getAllPreferencesSorted(items);
    PreferenceNesting nesting;
    for (const auto& [pref, depthValue] : items)
    {
        const auto depth = static_cast<std::int64_t>(depthValue);
        const PromptEntry* entry = EntryOf(pref, LoadFunction);
        if (!entry)
            continue;

        XmlNode row = page.AppendChild("row");
        if (IsHiddenPreference(entry->getPromptName()))
        {
            // No control of its own, but its nested rows follow its parent's answer.
            nesting.EnterHidden(depth);
            continue;
        }
        const PromptFieldType& field = FieldTypeOf(entry->getPromptType());
        const bool unchecked = field.pref == PrefShape::CheckBox && entry->getValue() == L"false";
        const bool disabled = nesting.Enter(depth, unchecked) || !entry->isEnabled();
        if (field.pref == PrefShape::Unsupported)
        {
            LogUnsupported(LoadFunction, entry->getPromptType());
            continue;
        }
        // A control needs an id: a name that cannot be written leaves the row empty.
        const std::optional<std::string> name = wendral::WideToUtf8(entry->getPromptName());
        if (!name)
            continue;

        std::string handlerName;
        if (field.pref == PrefShape::CheckBox)
        {
            handlerName = AddPreferenceCheckbox(notice, row, *pref, *entry, *name, depth, disabled);
            if (unchecked)
                nesting.DisableBelow(depth);
        }
        else
        {
            handlerName = AddPreferenceChoice(notice, row, *entry, *name, depth, disabled);
        }
        m_controls.Add(handlerName, ControlKind::PreferenceChange, PrefsParent);
        m_prefControls[*name] = pref->getPreferenceId();
    }
}

void CVpnQuorlin::DisablePreferences(XmlUINotice& notice,
                                     const std::shared_ptr<PreferenceInfo>& info)
{
    static const char* const FN = "CVpnQuorlin::DisablePreferences";
    m_prefsLoaded = false;
    if (!info)
        return;

    std::vector<std::pair<Preference*, unsigned>> items;
    info->getAllPreferencesSorted(items);
    for (const auto& item : items)
    {
        const PromptEntry* entry = EntryOf(item.first, FN);
        if (!entry)
            continue;
        const std::optional<std::string> name = wendral::WideToUtf8(entry->getPromptName());
        switch (FieldTypeOf(entry->getPromptType()).pref)
        {
        case PrefShape::CheckBox:
            if (name)
                notice.GetControl(ControlType::CheckBox, name->c_str())
                    .SetAttribute("disabled", true);
            break;
        case PrefShape::Choice:
            if (name)
            {
                const std::string labelId = *name + "_lbl";
                notice.GetControl(ControlType::Label, labelId.c_str())
                    .SetAttribute("disabled", true);
                notice.GetControl(ControlType::ComboBox, name->c_str())
                    .SetAttribute("disabled", true);
            }
            break;
        case PrefShape::Unsupported:
            LogUnsupported(FN, entry->getPromptType());
            break;
        }
    }
}

void CVpnQuorlin::SavePreferences(const XmlUIEvent& event,
                                  const std::shared_ptr<PreferenceInfo>& info)
{
    static const char* const FN = "CVpnQuorlin::SavePreferences";
    if (!info)
        return;

    for (XmlNode child = event.Root().FirstChild(); !child.IsNull(); child = child.NextSibling())
    {
        const std::string id = child.GetAttribute("id");
        if (id.empty())
        {
            WENDRAL_LOG(LOG_WARNING, FN, QUORLIN_SOURCE,
                        "Unexpected missing id for preference event");
            continue;
        }
        // Only the controls of the latest page stand for a preference; an id that no page
        // registered must not be taken for preference 0.
        const auto known = m_prefControls.find(id);
        Preference* pref = nullptr;
        if (known == m_prefControls.end() || !info->getPreference(known->second, pref) || !pref)
        {
            WENDRAL_LOG(LOG_WARNING, FN, QUORLIN_SOURCE, "Preference with given id not found");
            continue;
        }
        const PromptEntry* entry = EntryOf(pref, FN);
        if (!entry)
            continue;

        const PromptFieldType& field = FieldTypeOf(entry->getPromptType());
        if (field.pref == PrefShape::Unsupported)
            continue;
        const std::optional<std::wstring> value =
            wendral::Utf8ToWide(child.GetAttribute(field.prefValue));
        if (!value || !pref->setPreferenceValue(*value))
            WENDRAL_LOG(LOG_WARNING, FN, QUORLIN_SOURCE, "%s", field.prefSaveFail);
    }
    if (m_clientIfc)
        m_clientIfc->savePreferences(info);
}

void CVpnQuorlin::OnPreferenceEvent(const XmlUIEvent& event)
{
    if (!m_preferenceInfo)
        return;
    // Keep the set alive across the refresh, which replaces m_preferenceInfo.
    const std::shared_ptr<PreferenceInfo> info = m_preferenceInfo;
    SavePreferences(event, info);
    RefreshPrefs(nullptr);
}
