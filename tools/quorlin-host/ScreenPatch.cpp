// What changed between two screens, as patches of the page's view; see ScreenPatch.h.
#include "tools/quorlin-host/ScreenPatch.h"

#include <algorithm>
#include <utility>

namespace
{
constexpr int kMaxDepth = 64; // as deep as PageNodeView goes

// Whether a password box says that something was typed into it (PageNodeView's "typed").
bool Typed(const UiNode& n)
{
    return n.typed ? !n.typed->empty() : !n.Get("value").empty();
}

// True when PageNodeView gives the same for both: what it reads is the same.
bool SamePageNode(const UiNode& a, const UiNode& b, int depth)
{
    if (a.name != b.name || a.attrs != b.attrs || a.children.size() != b.children.size())
        return false;
    if (a.name == "passwordbox" && Typed(a) != Typed(b))
        return false;
    if (depth >= kMaxDepth)
        return true;
    for (std::size_t i = 0; i < a.children.size(); ++i)
        if (!SamePageNode(a.children[i], b.children[i], depth + 1))
            return false;
    return true;
}

Json NodePatch(const char* op, std::size_t at, const UiNode& node, const DecryptFunction& decrypt)
{
    Json patch{{"op", op}, {"at", at}};
    if (const std::string* id = node.Find("id"))
        patch["id"] = *id;
    patch["node"] = PageNodeView(node, decrypt);
    return patch;
}

void ScreenFields(const UiScreen& was, const UiScreen& now, Json& patches)
{
    Json fields{{"op", "screen"}};
    if (was.tray != now.tray)
        fields["tray"] = now.tray;
    if (was.application != now.application)
        fields["application"] = ApplicationView(now);
    if (was.quit != now.quit)
        fields["quit"] = now.quit;
    if (was.exitCode != now.exitCode)
        fields["exitcode"] = now.exitCode;
    if (fields.size() > 1)
        patches.push_back(std::move(fields));
}

// The page's children change in place or grow at the end (an update adds a control there);
// anything else sends the page whole.
void PageChildren(const UiNode& was, const UiNode& now, const DecryptFunction& decrypt,
                  Json& patches)
{
    if (was.name != now.name || was.attrs != now.attrs || now.children.size() < was.children.size())
    {
        patches.push_back(Json{{"op", "page"}, {"node", PageNodeView(now, decrypt)}});
        return;
    }
    for (std::size_t i = 0; i < now.children.size(); ++i)
    {
        if (i >= was.children.size())
            patches.push_back(NodePatch("add", i, now.children[i], decrypt));
        else if (now.children[i].stamp != 0 && was.children[i].stamp == now.children[i].stamp)
            continue; // unchanged in the model (and moved out of `was`)
        else if (!SamePageNode(was.children[i], now.children[i], 1))
            patches.push_back(NodePatch("control", i, now.children[i], decrypt));
    }
}

// Closes what went; what stays keeps its place up to the first popup out of order, and from
// there every popup is closed and opened again in the new order.
void Popups(const UiScreen& was, const UiScreen& now, const DecryptFunction& decrypt, Json& patches)
{
    const auto findIn = [](const UiScreen& s, const std::string& id)
    {
        return std::find_if(s.popups.begin(), s.popups.end(),
                            [&](const auto& p) { return p.first == id; });
    };
    std::vector<const std::pair<std::string, UiNode>*> kept;
    for (const auto& p : was.popups)
    {
        if (findIn(now, p.first) == now.popups.end())
            patches.push_back(Json{{"op", "close"}, {"id", p.first}});
        else
            kept.push_back(&p);
    }
    std::size_t inOrder = 0;
    while (inOrder < kept.size() && kept[inOrder]->first == now.popups[inOrder].first)
        ++inOrder;
    for (std::size_t i = inOrder; i < kept.size(); ++i)
        patches.push_back(Json{{"op", "close"}, {"id", kept[i]->first}});
    for (std::size_t i = 0; i < now.popups.size(); ++i)
    {
        const auto& p = now.popups[i];
        if (i < inOrder && SamePageNode(kept[i]->second, p.second, 0))
            continue;
        patches.push_back(
            Json{{"op", "popup"}, {"id", p.first}, {"node", PageNodeView(p.second, decrypt)}});
    }
}

bool SameEntry(const UiHistoryEntry& a, const UiHistoryEntry& b)
{
    return a.text == b.text && a.sensitive == b.sensitive;
}

// The history only grows at its end and drops its oldest texts; when the two do not fit
// that, the patch drops every text and adds the whole history.
void History(const UiScreen& was, const UiScreen& now, const DecryptFunction& decrypt,
             Json& patches)
{
    const auto& a = was.history;
    const auto& b = now.history;
    std::size_t drop = b.Dropped() >= a.Dropped() ? b.Dropped() - a.Dropped() : a.size() + 1;
    bool fits = drop <= a.size() && a.size() - drop <= b.size();
    for (std::size_t i = 0; fits && i + drop < a.size(); ++i)
        fits = SameEntry(a[i + drop], b[i]);
    if (!fits)
        drop = a.size();
    const std::size_t keep = a.size() - drop;
    if (drop == 0 && keep == b.size())
        return;
    Json add = Json::array();
    for (std::size_t i = keep; i < b.size(); ++i)
        add.push_back(HistoryView(b[i], decrypt));
    patches.push_back(Json{{"op", "history"}, {"drop", drop}, {"add", std::move(add)}});
}

// The view's array `name` of `view`, when it is one.
Json* ArrayIn(Json& view, const char* name)
{
    const auto at = view.find(name);
    return at != view.end() && at->is_array() ? &*at : nullptr;
}

bool ApplyNode(Json& view, const std::string& op, Json& patch)
{
    const auto page = view.find("page");
    if (op == "page")
    {
        view["page"] = std::move(patch["node"]);
        return true;
    }
    Json* children = page != view.end() && page->is_object() ? ArrayIn(*page, "c") : nullptr;
    if (!children || !patch.contains("at") || !patch["at"].is_number_unsigned())
        return false;
    const std::size_t at = patch["at"].get<std::size_t>();
    if (op == "add" && at == children->size())
        children->push_back(std::move(patch["node"]));
    else if (op == "control" && at < children->size())
        (*children)[at] = std::move(patch["node"]);
    else
        return false;
    return true;
}

bool ApplyPopup(Json& view, const std::string& op, Json& patch)
{
    Json* popups = ArrayIn(view, "popups");
    if (!popups)
        return false;
    const Json id = patch.value("id", Json());
    const auto at = std::find_if(popups->begin(), popups->end(),
                                 [&](const Json& p) { return p.value("id", Json()) == id; });
    if (op == "close")
    {
        if (at == popups->end())
            return false;
        popups->erase(at);
    }
    else if (at != popups->end())
        (*at)["node"] = std::move(patch["node"]);
    else
        popups->push_back(Json{{"id", id}, {"node", std::move(patch["node"])}});
    return true;
}

bool ApplyHistory(Json& view, Json& patch)
{
    Json* history = ArrayIn(view, "history");
    const Json drop = patch.value("drop", Json());
    if (!history || !drop.is_number_unsigned() || drop.get<std::size_t>() > history->size() ||
        !patch["add"].is_array())
        return false;
    history->erase(history->begin(),
                   history->begin() + static_cast<std::ptrdiff_t>(drop.get<std::size_t>()));
    for (Json& text : patch["add"])
        history->push_back(std::move(text));
    return true;
}
} // namespace

bool ApplyPagePatches(Json& view, Json&& patches)
{
    if (!view.is_object() || !patches.is_array())
        return false;
    for (Json& patch : patches)
    {
        const std::string op = patch.is_object() ? patch.value("op", std::string()) : "";
        bool ok = false;
        if (op == "screen")
        {
            for (auto& field : patch.items())
                if (field.key() != "op")
                    view[field.key()] = std::move(field.value());
            ok = true;
        }
        else if (op == "page" || op == "control" || op == "add")
            ok = ApplyNode(view, op, patch);
        else if (op == "popup" || op == "close")
            ok = ApplyPopup(view, op, patch);
        else if (op == "history")
            ok = ApplyHistory(view, patch);
        if (!ok)
            return false;
    }
    return true;
}

Json CScreenPatcher::Update(UiScreen&& screen, const DecryptFunction& decrypt)
{
    Json patches = Json::array();
    ScreenFields(m_last, screen, patches);
    PageChildren(m_last.page, screen.page, decrypt, patches);
    Popups(m_last, screen, decrypt, patches);
    History(m_last, screen, decrypt, patches);
    m_last = std::move(screen);
    return patches;
}

Json CScreenPatcher::Update(const CScreenModel& model, const DecryptFunction& decrypt)
{
    return Update(model.SnapshotSince(m_last), decrypt);
}
