// The page's picture of the screen and the wire panel's texts; see WebView.h.
#include "tools/quorlin-host/WebView.h"

#include "platform/vpnapi/VpnApiNames.h"

#include <cstring>
#include <string_view>

namespace
{
// Bounds the recursion of NodeView. The root is depth 0, so a node at depth 64 is still written
// but with an empty child list.
constexpr int kMaxDepth = 64;
const char* const kMask = "****";

Json NodeView(const UiNode& n, const DecryptFunction& decrypt, int depth)
{
    // What is sent of a node; SamePageNode (ScreenPatch.cpp) compares what this reads.
    Json out = Json::object();
    out["n"] = n.name;
    Json attrs = Json::object();
    const bool sensitive = n.IsTrue("sensitive");
    for (const auto& a : n.attrs)
    {
        if (!IsSecretAttribute(n.name, a.first, sensitive))
            attrs[a.first] = a.second;
        else if (sensitive)
            attrs[a.first] = a.second.empty() ? a.second : decrypt(a.second);
        // else a clear secret (a password, a sign-on's result) stays with the host
    }
    out["a"] = std::move(attrs);
    if (n.name == "passwordbox")
        out["typed"] = n.typed ? !n.typed->empty() : !n.Get("value").empty();
    Json children = Json::array();
    if (depth < kMaxDepth)
        for (const UiNode& c : n.children)
            children.push_back(NodeView(c, decrypt, depth + 1));
    out["c"] = std::move(children);
    return out;
}
} // namespace

Json PageNodeView(const UiNode& node, const DecryptFunction& decrypt)
{
    return NodeView(node, decrypt, 0);
}

Json HistoryView(const UiHistoryEntry& entry, const DecryptFunction& decrypt)
{
    return IsSecretAttribute("log", "messagehistory", entry.sensitive) && !entry.text.empty()
               ? Json(decrypt(entry.text))
               : Json(entry.text);
}

Json ApplicationView(const UiScreen& screen)
{
    Json application = Json::object();
    for (const auto& a : screen.application)
        application[a.first] = a.second;
    return application;
}

Json PageView(const UiScreen& screen, const DecryptFunction& decrypt)
{
    Json out = Json::object();
    out["tray"] = screen.tray;
    out["page"] = PageNodeView(screen.page, decrypt);
    Json popups = Json::array();
    for (const auto& p : screen.popups)
    {
        Json popup = Json::object();
        popup["id"] = p.first;
        popup["node"] = PageNodeView(p.second, decrypt);
        popups.push_back(std::move(popup));
    }
    out["popups"] = std::move(popups);
    Json history = Json::array();
    for (const UiHistoryEntry& h : screen.history)
        history.push_back(HistoryView(h, decrypt));
    out["history"] = std::move(history);
    out["application"] = ApplicationView(screen);
    out["quit"] = screen.quit;
    out["exitcode"] = screen.exitCode;
    out["names"] = VpnNamesView();
    return out;
}

Json VpnNamesView()
{
    Json out = Json::object();
    for (const VpnApiNameSet& set : VpnApiNames::kSets)
    {
        Json names = Json::array();
        for (std::size_t i = 0; i < set.count; ++i)
            names.push_back(Json{{"value", set.names[i].value},
                                 {"name", set.names[i].name},
                                 {"label", set.names[i].label}});
        out[set.set] = std::move(names);
    }
    return out;
}

namespace
{
// One tag of a notice with its secret texts masked. A view of it: a notice of megabytes
// has a hundred thousand tags, none of which is copied.
void AppendMaskedTag(std::string_view tag, std::string& out)
{
    std::size_t nameEnd = 1;
    while (nameEnd < tag.size() && std::strchr(" \t\n/>", tag[nameEnd]) == nullptr)
        ++nameEnd;
    const std::string element(tag.substr(1, nameEnd - 1));
    const bool sensitive = tag.find(" sensitive=\"true\"") != std::string_view::npos;
    std::string name;
    std::size_t i = 0;
    while (i < tag.size())
    {
        const std::size_t eq = tag.find("=\"", i);
        const std::size_t valueEnd = eq == std::string_view::npos ? eq : tag.find('"', eq + 2);
        if (valueEnd == std::string_view::npos)
        {
            out.append(tag.substr(i));
            return;
        }
        std::size_t nameStart = eq;
        while (nameStart > 0 && std::strchr(" \t\n", tag[nameStart - 1]) == nullptr)
            --nameStart;
        name.assign(tag.substr(nameStart, eq - nameStart));
        out.append(tag.substr(i, eq + 2 - i));
        if (IsSecretAttribute(element, name, sensitive) && valueEnd > eq + 2)
            out += kMask;
        else
            out.append(tag.substr(eq + 2, valueEnd - (eq + 2)));
        out += '"';
        i = valueEnd + 1;
    }
}
// Where the tag that goes on at `from` ends: its first '>' outside quotes, or the end.
std::size_t TagEnd(const std::string& notice, std::size_t from)
{
    for (;;)
    {
        const std::size_t quote = notice.find('"', from);
        const std::size_t end = notice.find('>', from);
        if (end == std::string::npos || end < quote)
            return end == std::string::npos ? notice.size() : end;
        const std::size_t closing = notice.find('"', quote + 1);
        if (closing == std::string::npos)
            return notice.size();
        from = closing + 1;
    }
}
} // namespace

std::string MaskedNotice(const std::string& notice)
{
    // The module prints every attribute as name="value", with '"' and '<' escaped in
    // values: a tag ends at the first '>' outside quotes.
    std::string out;
    out.reserve(notice.size());
    std::size_t pos = 0;
    while (pos < notice.size())
    {
        const std::size_t open = notice.find('<', pos);
        if (open == std::string::npos)
        {
            out.append(notice, pos, std::string::npos);
            break;
        }
        out.append(notice, pos, open - pos);
        const std::size_t close = TagEnd(notice, open + 1);
        AppendMaskedTag(std::string_view(notice).substr(open, close - open), out);
        pos = close;
    }
    return out;
}
