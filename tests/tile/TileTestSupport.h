// Small readers over received notices and recorded API calls for the tile's tests.
#pragma once

#include "tests/support/ModuleFixture.h"
#include "vpn/Quorlin/TileIds.h"

#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tiletest
{
// The event the host sends when the user presses a control that submits the headend list.
inline std::string PressEvent(const std::string& handler, const std::string& value)
{
    // Both arguments go into the XML as they are, so a value holding a quote or an ampersand must
    // arrive already escaped.
    return "<wdguiEvent id=\"" + handler + "\"><combobox id=\"simple_headend_combobox\" value=\"" +
           value + "\"/></wdguiEvent>";
}
inline std::string ActionPress(const std::string& value)
{
    return PressEvent("simple_action_btn_OnPress", value);
}
inline std::string MenuPress(const std::string& value)
{
    return PressEvent("vpn_connect_toggle_menu_item_OnPress", value);
}
inline std::string HeadendSelect(const std::string& value)
{
    return PressEvent("simple_headend_combobox_OnSelect", value);
}

// The two hosts that most of the tile's tests offer, the first as the client's default.
inline void OfferTwoHosts(VpnApiSim& sim)
{
    sim.SetHostNames({L"a.example", L"b.example"});
    sim.SetDefaultHost(L"a.example");
}

inline std::vector<NoticeView> OfType(const std::vector<NoticeView>& notices,
                                      const std::string& type)
{
    // Copies the matches in the order received, so tests may index the result; it is empty when no
    // notice has that type.
    std::vector<NoticeView> result;
    for (const NoticeView& n : notices)
    {
        if (n.Type() == type)
        {
            result.push_back(n);
        }
    }
    return result;
}

// The texts of the notification popups, in the order received.
inline std::vector<std::string> Notifications(const std::vector<NoticeView>& notices)
{
    std::vector<std::string> texts;
    for (const NoticeView& n : notices)
    {
        if (n.Type() == "popup" && n.PopupAttr("type") == "notification")
        {
            texts.push_back(n.Root().FirstChild("popup").FirstChild("text").GetAttribute("value"));
        }
    }
    return texts;
}

// The ids (or, without an id, the names) of the root's children, in document order.
inline std::vector<std::string> TopLevel(const NoticeView& notice)
{
    std::vector<std::string> ids;
    for (XmlNode child = notice.Root().FirstChild(); !child.IsNull(); child = child.NextSibling())
    {
        // The found flag, not the text, decides: an element with an empty id adds an empty string,
        // while one without the attribute adds its tag name. So <a id="x"/><popup/> gives "x",
        // "popup".
        bool found = false;
        std::string id = child.GetAttribute("id", found);
        ids.push_back(found ? id : child.GetName());
    }
    return ids;
}

struct ComboItem
{
    std::string label;
    bool selected = false;
    // Equality and the stream operator below let GoogleTest compare whole lists of items and print
    // readable ones on a mismatch.
    bool operator==(const ComboItem& o) const { return label == o.label && selected == o.selected; }
};

inline std::ostream& operator<<(std::ostream& os, const ComboItem& item)
{
    // A chosen item prints as {Site A, selected}, another one as {Site B}.
    return os << "{" << item.label << (item.selected ? ", selected}" : "}");
}

inline std::vector<ComboItem> HeadendItems(const NoticeView& notice)
{
    std::vector<ComboItem> items;
    const XmlUICtrl box = notice.Control(HeadendId);
    for (XmlNode item = box.FirstChild("comboitem"); !item.IsNull(); item = item.NextSibling())
    {
        items.push_back({item.GetAttribute("label"), item.GetAttribute("selected") == "true"});
    }
    return items;
}

// A missing argument or one of another type yields a marker text instead of an exception, so the
// caller's comparison fails with a readable message.
inline std::string TextArg(const ApiCall& call, std::size_t index)
{
    if (index < call.args.size())
    {
        if (const std::string* text = std::get_if<std::string>(&call.args[index]))
        {
            return *text;
        }
    }
    return "<no text argument>";
}

// The host of each connect call among `calls`, in the order they were made.
inline std::vector<std::string> ConnectHosts(const std::vector<ApiCall>& calls)
{
    std::vector<std::string> hosts;
    for (const ApiCall& call : CallsNamed(calls, "connect"))
    {
        hosts.push_back(TextArg(call, 0));
    }
    return hosts;
}

// Works like TextArg, with -12345 as the marker. A test must not use that number as a genuine
// expected value, since it could not tell the two apart.
inline std::int64_t NumberArg(const ApiCall& call, std::size_t index)
{
    if (index < call.args.size())
    {
        if (const std::int64_t* number = std::get_if<std::int64_t>(&call.args[index]))
        {
            return *number;
        }
    }
    return -12345;
}

// Keeps call order and duplicates, so one comparison checks the whole sequence.
inline std::vector<std::string> CallNames(const std::vector<ApiCall>& calls)
{
    std::vector<std::string> names;
    for (const ApiCall& c : calls)
    {
        names.push_back(c.name);
    }
    return names;
}
} // namespace tiletest
