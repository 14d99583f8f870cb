/*
 * Translates between the enum values of the XML vocabulary and their names. Constant tables hold
 * the pairs, and two kinds of lookup are derived from them. Value to name goes through maps built
 * once on first use, and a value without a row gives the empty name. Control name to type goes
 * through a hash table computed at compile time, which needs neither the maps nor an allocation.
 * Notice names are few and are found by walking their map.
 */
#include "xmlui/XmlVocabulary.h"

#include <array>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <utility>

namespace
{
template <class Value> struct Entry
{
    Value value;
    const char* name;
};

// The row order carries no priority: the map built from these rows is sorted by PriorityRank,
// where Paused stands fifth, not last.
constexpr Entry<TrayState> kTrayStates[] = {
    {TrayState::Error, "Error"},
    {TrayState::Attention, "Attention"},
    {TrayState::NonCompliant, "NonCompliant"},
    {TrayState::Transition, "Transition"},
    {TrayState::Neutral, "Neutral"},
    {TrayState::Trusted, "Trusted"},
    {TrayState::Good, "Good"},
    {TrayState::Paused, "Paused"},
};

// NoNoticeType has no row, so its name is empty and no text is read as that type.
constexpr Entry<NoticeType> kNoticeTypes[] = {
    {NoticeType::Setup, "setup"},
    {NoticeType::Popup, "popup"},
    {NoticeType::Update, "update"},
    {NoticeType::Quit, "quit"},
    {NoticeType::ApiLog, "apilog"},
    {NoticeType::RefreshUi, "refresh_ui"},
    {NoticeType::RefreshApprovalWizardUi, "refresh_approval_wizard_ui"},
};

// The slot table stores row numbers of this table, and kControlNameLengths runs parallel to it.
// Both are computed from the rows, so they follow when a row is added or moved.
constexpr Entry<ControlType> kControlTypes[] = {
    {ControlType::Label, "label"},
    {ControlType::Button, "button"},
    {ControlType::AutoSizeButton, "autosizebutton"},
    {ControlType::CheckBox, "checkbox"},
    {ControlType::ComboBox, "combobox"},
    {ControlType::Popup, "popup"},
    {ControlType::TextBox, "textbox"},
    {ControlType::PasswordBox, "passwordbox"},
    {ControlType::TextArea, "textarea"},
    {ControlType::RadioGroup, "radiogroup"},
    {ControlType::MenuItem, "menuitem"},
    {ControlType::TrayState, "traystate"},
    {ControlType::ProgressMeter, "progressmeter"},
    {ControlType::CloseButton, "closebutton"},
    {ControlType::OutlineListBox, "outlinelistbox"},
    {ControlType::ListBox, "listbox"},
    {ControlType::Timer, "timer"},
    {ControlType::WebBrowser, "webbrowser"},
};

template <std::size_t N>
constexpr std::array<std::size_t, N> NameLengths(const Entry<ControlType> (&entries)[N])
{
    std::array<std::size_t, N> lengths{};
    for (std::size_t i = 0; i < N; ++i)
    {
        lengths[i] = std::char_traits<char>::length(entries[i].name);
    }
    return lengths;
}

constexpr auto kControlNameLengths = NameLengths(kControlTypes);

// ControlTypeOfName runs for every control an event hands out: an open-addressed table,
// keyed by the length and the first and last bytes, leads to the one name worth comparing.
constexpr std::size_t kControlSlots = 64;

// `length` must be at least 1, since the last byte is read at length - 1. For "checkbox": 99 * 7 +
// 120 * 3 + 8 = 1061, and 1061 % 64 gives slot 37.
constexpr std::size_t ControlSlotOf(const char* name, std::size_t length)
{
    return (static_cast<unsigned char>(name[0]) * 7u +
            static_cast<unsigned char>(name[length - 1]) * 3u + length) %
           kControlSlots;
}

struct ControlSlots
{
    signed char entry[kControlSlots] = {}; // an index into kControlTypes, or -1
    constexpr ControlSlots()
    {
        // Free slots need a mark of their own because 0 is a valid row number.
        for (signed char& e : entry)
        {
            e = -1;
        }
        for (std::size_t i = 0; i < std::size(kControlTypes); ++i)
        {
            std::size_t slot = ControlSlotOf(kControlTypes[i].name, kControlNameLengths[i]);
            // A taken slot sends the row to the next free one, wrapping at the end. "checkbox"
            // takes 37; "combobox" has the same length and outer bytes and moves to 38; "popup"
            // also hashes to 37 (1125 % 64) and ends in 39.
            while (entry[slot] >= 0)
            {
                slot = (slot + 1) % kControlSlots;
            }
            entry[slot] = static_cast<signed char>(i);
        }
    }
};

constexpr ControlSlots kControlSlotTable;
// Free slots also end the probing loops: in a full table the search for an unknown name would
// circle forever.
static_assert(std::size(kControlTypes) < kControlSlots / 2, "the table keeps half its slots free");

constexpr Entry<ControlEvent> kHandlerAttributes[] = {
    {ControlEvent::OnPress, "OnPress"},
    {ControlEvent::OnSelect, "OnSelect"},
    {ControlEvent::OnDoubleClick, "OnDoubleClick"},
    {ControlEvent::OnPressEnter, "OnPressEnter"},
    {ControlEvent::OnOK, "OnOK"},
    {ControlEvent::OnCancel, "OnCancel"},
    {ControlEvent::OnClose, "OnClose"},
    {ControlEvent::OnError, "OnError"},
    {ControlEvent::OnBrowseEvent, "OnBrowseEvent"},
};

// Must cover the same events as kHandlerAttributes, because AttachHandler looks up both names for
// one event; an event missing here would get an empty attribute name.
constexpr Entry<ControlEvent> kSubmitListAttributes[] = {
    {ControlEvent::OnPress, "OnPressID"},
    {ControlEvent::OnSelect, "OnSelectID"},
    {ControlEvent::OnDoubleClick, "OnDoubleClickID"},
    {ControlEvent::OnPressEnter, "OnPressEnterID"},
    {ControlEvent::OnOK, "OnOKID"},
    {ControlEvent::OnCancel, "OnCancelID"},
    {ControlEvent::OnClose, "OnCloseID"},
    {ControlEvent::OnError, "OnErrorID"},
    {ControlEvent::OnBrowseEvent, "OnBrowseEventID"},
};

// Values outside the priority list sort after it, among themselves by value, so that the
// order stays a strict weak ordering whatever value is compared.
std::pair<int, std::int32_t> PriorityRank(TrayState state)
{
    constexpr TrayState kPriority[] = {
        TrayState::Error,  TrayState::Attention, TrayState::NonCompliant, TrayState::Transition,
        TrayState::Paused, TrayState::Neutral,   TrayState::Trusted,      TrayState::Good};
    int rank = 0;
    for (TrayState listed : kPriority)
    {
        if (listed == state)
        {
            return {rank, 0};
        }
        ++rank;
    }
    // An unlisted state of value 42 gives {8, 42}, behind Good with {7, 0}. Without the second
    // number all unlisted states would count as equal.
    return {rank, static_cast<std::int32_t>(state)};
}

// The tray-state map is ordered by priority.
struct TrayPriorityLess
{
    bool operator()(TrayState a, TrayState b) const { return TrayStatePrecedes(a, b); }
};

template <class Value, class Less = std::less<Value>>
using NameMap = std::map<Value, std::string, Less>;

template <class Value, class Less, std::size_t N>
NameMap<Value, Less> BuildMap(const Entry<Value> (&table)[N])
{
    NameMap<Value, Less> map;
    for (const Entry<Value>& entry : table)
    {
        // Of two rows with the same value, emplace keeps the first.
        map.emplace(entry.value, entry.name);
    }
    return map;
}

struct Vocabulary
{
    NameMap<TrayState, TrayPriorityLess> trayStates =
        BuildMap<TrayState, TrayPriorityLess>(kTrayStates);
    NameMap<NoticeType> noticeTypes = BuildMap<NoticeType, std::less<NoticeType>>(kNoticeTypes);
    NameMap<ControlType> controlTypes =
        BuildMap<ControlType, std::less<ControlType>>(kControlTypes);
    NameMap<ControlEvent> handlerAttributes =
        BuildMap<ControlEvent, std::less<ControlEvent>>(kHandlerAttributes);
    NameMap<ControlEvent> submitListAttributes =
        BuildMap<ControlEvent, std::less<ControlEvent>>(kSubmitListAttributes);
};

// Built on first use, never while the library loads: a load has no caller that could hear
// of memory running out, while every first use comes through an entry of the plug-in that
// turns the exception into a failure code. A build that throws leaves nothing behind, and
// the next use tries again. Const: only ever read afterwards.
const Vocabulary& Maps()
{
    // The language makes other threads wait here while one builds the maps, so the first use needs
    // no lock.
    static const Vocabulary vocabulary;
    return vocabulary;
}

// Gives NameIn something lasting to refer to when a key is missing; a reference to a local string
// would dangle.
const std::string& EmptyName()
{
    static const std::string empty;
    return empty;
}

// Uses find, not operator[], so an unknown key adds nothing to the shared map. The reference stays
// good after the call because the maps are static and no longer change.
template <class Map, class Key> const std::string& NameIn(const Map& map, Key key)
{
    const auto found = map.find(key);
    return found != map.end() ? found->second : EmptyName();
}
} // namespace

bool TrayStatePrecedes(TrayState a, TrayState b)
{
    // Pairs compare by rank, then by value: Error {0, 0} comes before Paused {4, 0}. No state
    // precedes itself, which is how the map recognises an equal key.
    return PriorityRank(a) < PriorityRank(b);
}

const std::string& TrayStateName(TrayState state)
{
    return NameIn(Maps().trayStates, state);
}

const std::string& NoticeTypeName(NoticeType type)
{
    return NameIn(Maps().noticeTypes, type);
}

const std::string& ControlTypeName(ControlType type)
{
    return NameIn(Maps().controlTypes, type);
}

const std::string& HandlerAttributeName(ControlEvent event)
{
    return NameIn(Maps().handlerAttributes, event);
}

const std::string& SubmitListAttributeName(ControlEvent event)
{
    return NameIn(Maps().submitListAttributes, event);
}

ControlType ControlTypeOfName(const char* name)
{
    if (name == nullptr)
    {
        return ControlType::NoControl;
    }
    return ControlTypeOfName(name, std::strlen(name));
}

// Reads no more than `length` bytes, so the name needs no terminator.
ControlType ControlTypeOfName(const char* name, std::size_t length)
{
    if (name == nullptr)
    {
        return ControlType::NoControl;
    }
    // ControlSlotOf would read in front of the name if the length were 0.
    if (length == 0)
    {
        return ControlType::NoControl;
    }
    // The name is compared where it lies, uncopied, with the entries of its slot's run only.
    for (std::size_t slot = ControlSlotOf(name, length); kControlSlotTable.entry[slot] >= 0;
         slot = (slot + 1) % kControlSlots)
    {
        const auto i = static_cast<std::size_t>(kControlSlotTable.entry[slot]);
        // The length check comes first, so memcmp stays inside both names. "combobox" starts at
        // slot 37, meets "checkbox" with equal length but other bytes, and matches at 38.
        if (kControlNameLengths[i] == length &&
            std::memcmp(kControlTypes[i].name, name, length) == 0)
        {
            return kControlTypes[i].value;
        }
    }
    // A free slot proves the name unknown: a row with that name would have been placed there or
    // earlier in the run.
    return ControlType::NoControl;
}

bool IsControlName(const char* name)
{
    return ControlTypeOfName(name) != ControlType::NoControl;
}

std::optional<NoticeType> NoticeTypeOfName(const char* name)
{
    if (name == nullptr)
    {
        return std::nullopt;
    }
    for (const auto& [value, text] : Maps().noticeTypes)
    {
        // The match is exact, case included: "popup" is found, "Popup" is not. XmlUINotice::Parse
        // keeps its previous type when nothing is found.
        if (text == name)
        {
            return value;
        }
    }
    return std::nullopt;
}
