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

// Whether the two differ at most in their children.
bool SameShell(const UiNode& a, const UiNode& b)
{
    return a.name == b.name && a.attrs == b.attrs &&
           (a.name != "passwordbox" || Typed(a) == Typed(b));
}

bool IsList(const UiNode& n)
{
    return n.name == "outlinelistbox" || n.name == "listbox";
}

// The children of `now` from `from` to `to`, as the view shows them.
Json Views(const UiNode& now, std::size_t from, std::size_t to, const DecryptFunction& decrypt)
{
    Json out = Json::array();
    for (std::size_t i = from; i < to; ++i)
        out.push_back(PageNodeView(now.children[i], decrypt));
    return out;
}

struct RowSplicer
{
    const DecryptFunction& decrypt;
    Json& patches;
    Json path; // of the container, from the page's children

    void Splice(const UiNode& now, std::size_t start, std::size_t count, std::size_t added)
    {
        patches.push_back(Json{{"op", "rows"},
                               {"path", path},
                               {"start", start},
                               {"count", count},
                               {"rows", Views(now, start, start + added, decrypt)}});
    }

    // The splices of the children of `was` that give those of `now` (the same shell): the
    // common head and tail stay, and what lies between is spliced. When as many children lie
    // between, they are taken pair by pair: a group of the same shell is entered, a run of
    // other children that differ is spliced.
    void Children(const UiNode& was, const UiNode& now, int depth)
    {
        const auto& a = was.children;
        const auto& b = now.children;
        std::size_t head = 0;
        while (head < a.size() && head < b.size() && SamePageNode(a[head], b[head], depth + 1))
            ++head;
        std::size_t tail = 0;
        while (tail < a.size() - head && tail < b.size() - head &&
               SamePageNode(a[a.size() - 1 - tail], b[b.size() - 1 - tail], depth + 1))
            ++tail;
        const std::size_t aEnd = a.size() - tail;
        const std::size_t bEnd = b.size() - tail;
        if (aEnd - head != bEnd - head)
            return Splice(now, head, aEnd - head, bEnd - head);
        std::size_t run = head;
        for (std::size_t i = head; i <= aEnd; ++i)
        {
            const bool end = i == aEnd;
            const bool same = !end && SamePageNode(a[i], b[i], depth + 1);
            const bool group = !end && !same && a[i].name == "listgroup" && depth + 1 < kMaxDepth &&
                               SameShell(a[i], b[i]);
            if (!end && !same && !group)
                continue;
            if (run < i)
                Splice(now, run, i - run, i - run);
            run = i + 1;
            if (group)
            {
                path.push_back(i);
                Children(a[i], b[i], depth + 1);
                path.erase(path.end() - 1);
            }
        }
    }
};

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
        else if (SamePageNode(was.children[i], now.children[i], 1))
            continue;
        else if (IsList(now.children[i]) && SameShell(was.children[i], now.children[i]))
            RowSplicer{decrypt, patches, Json::array({i})}.Children(was.children[i],
                                                                    now.children[i], 1);
        else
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

// The node at `path` (indices of children, from the page's), when there is one.
Json* NodeAt(Json& view, const Json& path)
{
    const auto page = view.find("page");
    Json* node = page != view.end() && page->is_object() ? &*page : nullptr;
    if (!node || !path.is_array() || path.empty())
        return nullptr;
    for (const Json& at : path)
    {
        Json* children = ArrayIn(*node, "c");
        if (!children || !at.is_number_unsigned() || at.get<std::size_t>() >= children->size())
            return nullptr;
        node = &(*children)[at.get<std::size_t>()];
        if (!node->is_object())
            return nullptr;
    }
    return node;
}

bool ApplyRows(Json& view, Json& patch)
{
    Json* node = NodeAt(view, patch.value("path", Json()));
    Json* children = node ? ArrayIn(*node, "c") : nullptr;
    const Json start = patch.value("start", Json());
    const Json count = patch.value("count", Json());
    if (!children || !start.is_number_unsigned() || !count.is_number_unsigned() ||
        !patch["rows"].is_array() || start.get<std::size_t>() > children->size() ||
        count.get<std::size_t>() > children->size() - start.get<std::size_t>())
        return false;
    auto& nodes = children->get_ref<Json::array_t&>();
    auto& rows = patch["rows"].get_ref<Json::array_t&>();
    const auto at = nodes.begin() + static_cast<std::ptrdiff_t>(start.get<std::size_t>());
    const auto next = nodes.erase(at, at + static_cast<std::ptrdiff_t>(count.get<std::size_t>()));
    nodes.insert(next, std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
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
        else if (op == "rows")
            ok = ApplyRows(view, patch);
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
