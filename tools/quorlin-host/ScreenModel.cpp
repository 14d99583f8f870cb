// The host's screen model; see ScreenModel.h.
#include "tools/quorlin-host/ScreenModel.h"

#include "xmlui/RapidXmlConfig.h" // the one configuration of the parser in the process

#include <algorithm>
#include <cstring>
#include <map>

namespace
{
using XmlNode = rapidxml::xml_node<char>;

// Notices are a few levels deep; anything deeper than this is not kept.
constexpr int kMaxDepth = 64;

// Being in this table decides how the tree is searched: a listed element is matched by its id and
// its inside is skipped, while an unlisted one is entered. Adding a container here would hide the
// controls in it from FindIn and CollectControls.
const char* const kControlNames[] = {
    "label",         "button",      "autosizebutton", "checkbox",   "combobox", "popup",
    "textbox",       "passwordbox", "textarea",       "radiogroup", "menuitem", "traystate",
    "progressmeter", "closebutton", "outlinelistbox", "listbox",    "timer",    "webbrowser"};

// Uses the length the parser recorded, and copies the text because it points into the parse
// buffer, which Apply frees on return.
std::string Name(const XmlNode* n)
{
    return std::string(n->name(), n->name_size());
}

std::string Attr(const XmlNode* n, const char* name)
{
    // A missing attribute and an empty one both give an empty string.
    const rapidxml::xml_attribute<char>* a = n->first_attribute(name);
    return a ? std::string(a->value(), a->value_size()) : std::string();
}

// The element and its subtree as the model keeps it. Time stamps are dropped: they are
// not part of what the screen shows.
UiNode Convert(const XmlNode* n, int depth = 0)
{
    UiNode node;
    node.name = Name(n);
    for (const rapidxml::xml_attribute<char>* a = n->first_attribute(); a; a = a->next_attribute())
    {
        std::string name(a->name(), a->name_size());
        if (name == "timestamp")
            continue;
        // Set overwrites, so if an element repeats an attribute the last value is kept.
        node.Set(name, std::string(a->value(), a->value_size()));
    }
    // The root has depth 0; an element at depth 64 is still kept, but without its children. Only
    // elements are copied, so text between tags does not enter the model.
    if (depth < kMaxDepth)
        for (const XmlNode* c = n->first_node(); c; c = c->next_sibling())
            if (c->type() == rapidxml::node_element)
                node.children.push_back(Convert(c, depth + 1));
    return node;
}

// Attributes that `from` does not mention keep their old values; the children are left alone.
void MergeAttrs(UiNode& target, const UiNode& from)
{
    for (const auto& a : from.attrs)
        target.Set(a.first, a.second);
}

// The control with this id among the children of `n` (controls are matched, not entered).
// `Node` is UiNode or const UiNode.
template <class Node> Node* FindIn(Node& n, const std::string& id)
{
    // Searches depth first in document order and returns the first match. The id of a container is
    // not compared, and a list row or combo entry inside a control cannot be hit by its id.
    for (auto& c : n.children)
    {
        if (IsControlName(c.name))
        {
            if (c.Get("id") == id)
                return &c;
            continue;
        }
        if (Node* found = FindIn(c, id))
            return found;
    }
    return nullptr;
}

// The control with this id on the screen and the index of the popup that holds it (-1:
// the page). `prefer` is searched first, then the popups from the newest (the one in
// front), then the page.
template <class Screen>
auto Locate(Screen& s, const std::string& id, const std::string& prefer)
    -> std::pair<decltype(&s.page), int>
{
    using Ptr = decltype(&s.page);
    // The pointer is const when the screen is const. With nothing found the result is a null
    // pointer and -1, so callers must test the pointer before they take -1 for the page.
    const int count = static_cast<int>(s.popups.size());
    // A preferred popup that is gone or lacks the control does not end the search; the other
    // places are tried next.
    if (!prefer.empty())
        for (int i = 0; i < count; ++i)
            if (s.popups[static_cast<std::size_t>(i)].first == prefer)
                if (Ptr found = FindIn(s.popups[static_cast<std::size_t>(i)].second, id))
                    return {found, i};
    // New popups are appended, so walking backwards meets the newest first.
    for (int i = count - 1; i >= 0; --i)
        if (Ptr found = FindIn(s.popups[static_cast<std::size_t>(i)].second, id))
            return {found, i};
    return {FindIn(s.page, id), -1};
}

// Gathers pointers into the tree, valid only while the tree is not changed. Controls without an id
// are left out because the JSON is keyed by id.
void CollectControls(const UiNode& n, std::vector<const UiNode*>& out)
{
    for (const UiNode& c : n.children)
    {
        if (IsControlName(c.name))
        {
            if (!c.Get("id").empty())
                out.push_back(&c);
            continue;
        }
        CollectControls(c, out);
    }
}

bool IsList(const std::string& name)
{
    return name == "outlinelistbox" || name == "listbox";
}

// The child of `parent` with this element name and id ("" id: the first without one).
UiNode* ChildById(UiNode& parent, const std::string& name, const std::string& id)
{
    for (UiNode& c : parent.children)
        if (c.name == name && c.Get("id") == id)
            return &c;
    return nullptr;
}

// "updaterows" "true": groups and rows with an id are updated or added by id; the parts
// without an id (the heading line, a group's caption) replace the old ones.
void MergeGroup(UiNode& group, const UiNode& from)
{
    // Example: a group with a caption and rows r1 and r2 receives r2 and r3. The caption and r1
    // stay, r2 is replaced where it stands and r3 goes to the end.
    MergeAttrs(group, from);
    std::vector<UiNode> captions;
    for (const UiNode& c : from.children)
        if (c.Get("id").empty())
            captions.push_back(c);
    // Without this test, an update that carries rows only would strip the group of its caption.
    // New captions go to the front in their own order, wherever they stood in the update.
    if (!captions.empty())
    {
        group.children.erase(std::remove_if(group.children.begin(), group.children.end(),
                                            [](const UiNode& c) { return c.Get("id").empty(); }),
                             group.children.end());
        group.children.insert(group.children.begin(), captions.begin(), captions.end());
    }
    for (const UiNode& c : from.children)
    {
        const std::string id = c.Get("id");
        if (id.empty())
            continue;
        // A known row is replaced as a whole, so attributes missing from the new row are gone,
        // unlike those of the group itself.
        if (UiNode* old = ChildById(group, c.name, id))
            *old = c;
        else
            group.children.push_back(c);
    }
}

// The same merge one level up: children that the update does not mention stay. Only a "listgroup"
// with an id is merged in depth; any other child with the same name and id is replaced whole.
void MergeRows(UiNode& list, const UiNode& from)
{
    for (const UiNode& c : from.children)
    {
        const std::string id = c.Get("id");
        UiNode* old = ChildById(list, c.name, id);
        if (!old)
            list.children.push_back(c);
        else if (c.name == "listgroup" && !id.empty())
            MergeGroup(*old, c);
        else
            *old = c;
    }
}

void UpdateControl(UiNode& target, const UiNode& from)
{
    // Read before the merge, which overwrites it.
    const std::string oldValue = target.Get("value");
    MergeAttrs(target, from);
    // An update that resends the same value, or none, leaves the typed password in place.
    if (target.typed && target.Get("value") != oldValue)
        target.typed.reset(); // the plug-in set a new value over the typed one
    if (from.children.empty())
    {
        // A list resent to be replaced, with no rows at all, has become empty (the last
        // route went away); without "updaterows" an update only changes attributes.
        const std::string* rows = from.Find("updaterows");
        // A missing "updaterows" and an explicit "false" mean different things here, which is why
        // Find is used and not IsTrue.
        if (IsList(target.name) && rows && *rows == "false")
            target.children.clear();
        return;
    }
    if (IsList(target.name) && from.IsTrue("updaterows"))
    {
        MergeRows(target, from);
        return;
    }
    // Every other update that has children carries the full set, so the old ones are dropped.
    target.children = from.children;
    if (target.name == "combobox")
        target.Erase("value"); // a refilled box shows its selected entry, not typed text
}

// A secret text as the transcript writes it: "****", or with `showSecrets` its clear
// text (a protected one decrypted).
std::string Revealed(const std::string& value, bool isProtected,
                     const std::function<std::string(const std::string&)>& decrypt,
                     bool showSecrets)
{
    // An empty value is not masked, so the reader can see that the field is blank.
    if (value.empty())
        return value;
    if (!showSecrets)
        return "****";
    // `decrypt` is called only for a protected, non-empty value when secrets are to be shown.
    return isProtected ? decrypt(value) : value;
}

Json NodeJson(const UiNode& n, const std::function<std::string(const std::string&)>& decrypt,
              bool showSecrets, bool withName);

void AttrsJson(Json& out, const UiNode& n,
               const std::function<std::string(const std::string&)>& decrypt, bool showSecrets,
               bool skipId)
{
    // The flag has two uses below: it widens the set of secret attributes, and it tells Revealed
    // that the text is in protected form. The value of a password box without the flag is secret
    // but not protected, so it is shown as it stands, without decrypting.
    const bool sensitive = n.IsTrue("sensitive");
    for (const auto& a : n.attrs)
    {
        if (skipId && a.first == "id")
            continue;
        // A secret of the screen is a secret of the transcript too: shown only when asked.
        out[a.first] = IsSecretAttribute(n.name, a.first, sensitive)
                           ? Revealed(a.second, sensitive, decrypt, showSecrets)
                           : a.second;
    }
    // Runs after the attributes, so that a typed password takes the place of the "value" the
    // plug-in sent.
    if (n.typed)
    {
        if (showSecrets)
            out["value"] = std::string(n.typed->view());
        else
            out["value"] = n.typed->empty() ? "" : "****";
    }
}

Json NodeJson(const UiNode& n, const std::function<std::string(const std::string&)>& decrypt,
              bool showSecrets, bool withName)
{
    // Without the name the id is left out as well: ControlsJson writes the id as the key and the
    // element name as "type". Children always carry both.
    Json out = Json::object();
    if (withName)
        out["element"] = n.name;
    AttrsJson(out, n, decrypt, showSecrets, !withName);
    if (!n.children.empty())
    {
        Json children = Json::array();
        for (const UiNode& c : n.children)
            children.push_back(NodeJson(c, decrypt, showSecrets, true));
        out["children"] = std::move(children);
    }
    return out;
}

Json ControlsJson(const UiNode& root, const std::function<std::string(const std::string&)>& decrypt,
                  bool showSecrets)
{
    std::vector<const UiNode*> controls;
    CollectControls(root, controls);
    // The map orders the controls by id, independent of their place on the page. If an id occurs
    // twice, the later control in document order is the one written.
    std::map<std::string, const UiNode*> byId;
    for (const UiNode* c : controls)
        byId[c->Get("id")] = c;
    Json out = Json::object();
    for (const auto& c : byId)
    {
        Json control = NodeJson(*c.second, decrypt, showSecrets, false);
        // The element name says what kind of control it is.
        Json typed = Json::object();
        typed["type"] = c.second->name;
        typed.update(control);
        out[c.first] = std::move(typed);
    }
    return out;
}

// The first element named `name` in the subtree of `n`.
const UiNode* FirstNamed(const UiNode& n, const std::string& name)
{
    for (const UiNode& c : n.children)
    {
        // The name is compared before controls are skipped, so a control can itself be the result,
        // but nothing inside one can.
        if (c.name == name)
            return &c;
        if (IsControlName(c.name))
            continue;
        if (const UiNode* found = FirstNamed(c, name))
            return found;
    }
    return nullptr;
}

Json PopupJson(const UiNode& popup, const std::function<std::string(const std::string&)>& decrypt,
               bool showSecrets)
{
    Json out = Json::object();
    // The popup's id is skipped because ToJson uses it as the key.
    AttrsJson(out, popup, decrypt, showSecrets, true);
    if (const UiNode* title = FirstNamed(popup, "title"))
        out["title"] = title->Get("value");
    if (const UiNode* text = FirstNamed(popup, "text"))
    {
        const bool sensitive = text->IsTrue("sensitive");
        // The text of a popup follows the same secrecy rule as a control's value, so a sensitive
        // message is masked here too.
        out["text"] = IsSecretAttribute(text->name, "value", sensitive)
                          ? Revealed(text->Get("value"), sensitive, decrypt, showSecrets)
                          : text->Get("value");
    }
    if (const UiNode* file = FirstNamed(popup, "defaultFileName"))
        out["defaultFileName"] = file->Get("value");
    out["controls"] = ControlsJson(popup, decrypt, showSecrets);
    return out;
}
} // namespace

// ---------------------------------------------------------------------------------------
// UiNode

const std::string* UiNode::Find(const std::string& attr) const
{
    // The pointer leads into `attrs` and is good only until an attribute is added or erased.
    for (const auto& a : attrs)
        if (a.first == attr)
            return &a.second;
    return nullptr;
}

// Returns a copy and does not tell a missing attribute from an empty one; Find does.
std::string UiNode::Get(const std::string& attr) const
{
    const std::string* v = Find(attr);
    return v ? *v : std::string();
}

bool UiNode::IsTrue(const std::string& attr) const
{
    const std::string* v = Find(attr);
    // Only the exact text "true" counts; "1" or "TRUE" is false.
    return v && *v == "true";
}

void UiNode::Set(const std::string& attr, const std::string& value)
{
    // Replaces in place, which keeps attribute names unique and their order unchanged.
    for (auto& a : attrs)
        if (a.first == attr)
        {
            a.second = value;
            return;
        }
    attrs.emplace_back(attr, value);
}

void UiNode::Erase(const std::string& attr)
{
    attrs.erase(
        std::remove_if(attrs.begin(), attrs.end(), [&](const auto& a) { return a.first == attr; }),
        attrs.end());
}

const UiNode* FindControlIn(const UiNode& root, const std::string& id)
{
    return FindIn(root, id);
}

// A non-empty "value" wins over the selected entry. Select and a refill of the box therefore erase
// "value"; otherwise the old text would hide the new choice.
std::string ComboboxValue(const UiNode& box)
{
    const std::string typed = box.Get("value");
    if (!typed.empty())
        return typed;
    for (const UiNode& item : box.children)
        if (item.name == "comboitem" && item.IsTrue("selected"))
            return item.Get("label");
    return std::string();
}

bool IsSecretAttribute(const std::string& element, const std::string& attr, bool sensitive)
{
    // These two are secret even without the "sensitive" flag. For example, the tooltip of a
    // password box is secret only when the flag is set, and the value of a text box likewise.
    if (attr == "value" && (element == "passwordbox" || element == "webbrowser"))
        return true;
    return sensitive && (attr == "value" || attr == "tooltip" || attr == "messagehistory");
}

bool IsControlName(const std::string& name)
{
    for (const char* c : kControlNames)
        if (name == c)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------
// CScreenModel

namespace
{
// The model's changes under its lock, on the screen copy.
struct Applier
{
    // Refers to the model's own screen, so an Applier may be used only while m_mutex is held.
    UiScreen& s;

    // The control to change: a child of the page that holds it gets a new stamp.
    UiNode* FindControl(const std::string& id, const std::string& preferPopup)
    {
        // A control found in a popup needs no stamp, since SnapshotSince copies the popups in
        // full. The stamp is given at lookup, so a change that is then refused merely costs one
        // extra copy of that child.
        const auto hit = Locate(s, id, preferPopup);
        if (hit.first && hit.second < 0)
            for (UiNode& c : s.page.children)
                if (IsControlName(c.name) ? c.Get("id") == id : FindIn(c, id) != nullptr)
                {
                    // Locate returned the first match in document order, so the first page child
                    // that contains the id is the one that holds it.
                    Stamp(c);
                    break;
                }
        return hit.first;
    }

    // The counter goes up before it is used and Setup does not reset it, so an old stamp does not
    // come back on a different child.
    void Stamp(UiNode& child) { child.stamp = ++s.stamps; }

    // Stamps the copy in the vector, not `n`. The vector may grow, so pointers to page children do
    // not survive this call.
    void AddToPage(const UiNode& n)
    {
        s.page.children.push_back(n);
        Stamp(s.page.children.back());
    }

    void Log(const UiNode& n)
    {
        // A log element without "messagehistory" adds no entry; one with an empty text does.
        const std::string* text = n.Find("messagehistory");
        if (text)
            s.history.Add(UiHistoryEntry{*text, n.IsTrue("sensitive")}, text->size());
    }

    // Merges by attribute name: known names get the new value, new ones are appended, and names
    // that the notice leaves out remain.
    void Application(const UiNode& n)
    {
        for (const auto& a : n.attrs)
        {
            bool set = false;
            for (auto& old : s.application)
                if (old.first == a.first)
                {
                    old.second = a.second;
                    set = true;
                }
            if (!set)
                s.application.push_back(a);
        }
    }

    // The page holds one "preferences" element, which is replaced whole in its old position and is
    // appended the first time.
    void Preferences(const UiNode& n)
    {
        for (UiNode& c : s.page.children)
            if (c.name == "preferences")
            {
                c = n;
                Stamp(c);
                return;
            }
        AddToPage(n);
    }

    void Update(const UiNode& n)
    {
        if (n.name == "log")
            return Log(n);
        if (n.name == "application")
            return Application(n);
        if (n.name == "preferences")
            return Preferences(n);
        // Reached after the special elements. A known control is updated wherever it stands, in a
        // popup as well; an unknown one is appended to the page.
        if (IsControlName(n.name) && !n.Get("id").empty())
        {
            if (UiNode* target = FindControl(n.Get("id"), std::string()))
                UpdateControl(*target, n);
            else
                AddToPage(n);
            return;
        }
        // Anything else is treated as a container: it is searched for controls and leaves nothing
        // of its own in the model.
        for (const UiNode& c : n.children)
            Update(c);
    }

    void Setup(const UiNode& root)
    {
        // Only the page starts afresh. Popups, the history, the application attributes and the
        // tray state outlive a setup notice.
        s.page = UiNode();
        s.page.name = "page";
        for (const UiNode& c : root.children)
        {
            if (c.name == "log")
                Log(c);
            else if (c.name == "application")
                Application(c);
            else
                AddToPage(c);
        }
    }

    void Popup(const UiNode& popup)
    {
        const std::string id = popup.Get("id");
        auto it = std::find_if(s.popups.begin(), s.popups.end(),
                               [&](const auto& p) { return p.first == id; });
        if (popup.IsTrue("dispose"))
        {
            // Disposing of an unknown popup is not an error, as the host may have closed it
            // already through ClosePopup.
            if (it != s.popups.end())
                s.popups.erase(it);
            return;
        }
        // A new id goes to the end, that is, to the front of the screen. A known popup without
        // children only gets new attributes; with children it is replaced where it is. With A and
        // B open, resending A leaves B in front.
        if (it == s.popups.end())
            s.popups.emplace_back(id, popup);
        else if (popup.children.empty())
            MergeAttrs(it->second, popup);
        else
            it->second = popup;
    }
};
} // namespace

bool CScreenModel::Apply(const char* noticeText)
{
    if (!noticeText)
        return false;
    // The parser writes into its input and needs the closing zero byte, hence a writable copy that
    // is one byte longer than the text.
    std::vector<char> buffer(noticeText, noticeText + std::strlen(noticeText) + 1);
    // The document object contains the parser's first memory pool, which is large for a stack
    // frame, so it is allocated on the heap.
    auto doc = std::make_unique<rapidxml::xml_document<char>>();
    try
    {
        doc->parse<rapidxml::parse_no_data_nodes>(buffer.data());
    }
    catch (const rapidxml::parse_error&)
    {
        return false;
    }
    // A text that parses but has another root element is refused too. Up to here the screen is
    // untouched, so a false result leaves it as it was.
    const XmlNode* root = doc->first_node("wdguiNotice");
    if (!root)
        return false;
    const std::string type = Attr(root, "type");
    // Parsing and converting are done before the lock is taken, which keeps the time short in
    // which readers of the screen must wait.
    const UiNode notice = Convert(root);

    std::lock_guard<std::mutex> lock(m_mutex);
    Applier apply{m_screen};
    // The tray state is taken from a notice of any type; a notice without "state" keeps the old
    // one.
    if (const std::string* state = notice.Find("state"))
        m_screen.tray = *state;
    if (type == "setup")
        apply.Setup(notice);
    else if (type == "update")
        for (const UiNode& c : notice.children)
            apply.Update(c);
    else if (type == "popup")
    {
        for (const UiNode& c : notice.children)
            if (c.name == "popup")
                apply.Popup(c);
    }
    else if (type == "quit")
    {
        m_screen.quit = true;
        if (const std::string* code = notice.Find("exitcode"))
            m_screen.exitCode = *code;
    }
    // Goes up for every notice that could be read, even one of a type not handled above.
    ++m_screen.version;
    return true;
}

UiFound CScreenModel::Find(const std::string& id, const std::string& preferPopup) const
{
    UiFound result;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto hit = Locate(m_screen, id, preferPopup);
    if (!hit.first)
        return result;
    result.found = true;
    // A copy, so the caller can use it without the lock while later notices change the screen.
    result.control = *hit.first;
    if (hit.second >= 0)
    {
        const auto& popup = m_screen.popups[static_cast<std::size_t>(hit.second)];
        result.popup = popup.first;
        const std::string* show = popup.second.Find("show");
        // A popup counts as shown unless "show" is exactly "false".
        result.popupShown = !show || *show != "false";
    }
    return result;
}

namespace
{
// A password box is deliberately absent: its text has to go through SetPassword.
bool IsTextField(const std::string& name)
{
    return name == "textbox" || name == "textarea" || name == "webbrowser";
}
} // namespace

CScreenModel::Change CScreenModel::SetValue(const std::string& id, const std::string& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The four setters share this order: not shown, wrong type, disabled, then the change. The
    // version goes up only when the change was made.
    UiNode* c = Applier{m_screen}.FindControl(id, std::string());
    if (!c)
        return Change::NotShown;
    const bool editableBox = c->name == "combobox" && c->IsTrue("editable");
    if (!IsTextField(c->name) && !editableBox)
        return Change::WrongType;
    if (c->IsTrue("disabled"))
        return Change::Disabled;
    c->Set("value", value);
    ++m_screen.version;
    return Change::Done;
}

CScreenModel::Change CScreenModel::SetPassword(const std::string& id, SecureString value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    UiNode* c = Applier{m_screen}.FindControl(id, std::string());
    if (!c)
        return Change::NotShown;
    if (c->name != "passwordbox")
        return Change::WrongType;
    if (c->IsTrue("disabled"))
        return Change::Disabled;
    // The password is kept apart from the attributes, so it does not become an ordinary string in
    // `attrs`. Copies of the screen share this one object through the pointer instead of each
    // holding the secret again.
    c->typed = std::make_shared<const SecureString>(std::move(value));
    ++m_screen.version;
    return Change::Done;
}

CScreenModel::Change CScreenModel::SetChecked(const std::string& id, bool checked)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    UiNode* c = Applier{m_screen}.FindControl(id, std::string());
    if (!c)
        return Change::NotShown;
    if (c->name != "checkbox")
        return Change::WrongType;
    if (c->IsTrue("disabled"))
        return Change::Disabled;
    c->Set("checked", checked ? "true" : "false");
    ++m_screen.version;
    return Change::Done;
}

CScreenModel::Change CScreenModel::Select(const std::string& id, const std::string& label)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    UiNode* c = Applier{m_screen}.FindControl(id, std::string());
    if (!c)
        return Change::NotShown;
    if (c->name != "combobox")
        return Change::WrongType;
    if (c->IsTrue("disabled"))
        return Change::Disabled;
    // With two entries of the same label the first is taken.
    UiNode* pick = nullptr;
    for (UiNode& item : c->children)
        if (item.name == "comboitem" && item.Get("label") == label)
        {
            pick = &item;
            break;
        }
    if (pick)
    {
        // Every mark is removed before the new one is set, so one entry at most is selected. With
        // A selected, choosing B leaves only B marked, and ComboboxValue returns B's label because
        // "value" is erased as well.
        for (UiNode& item : c->children)
            if (item.name == "comboitem")
                item.Erase("selected");
        pick->Set("selected", "true");
        c->Erase("value");
    }
    else if (c->IsTrue("editable"))
        c->Set("value", label);
    else
        return Change::NoSuchEntry;
    ++m_screen.version;
    return Change::Done;
}

void CScreenModel::ClosePopup(const std::string& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& popups = m_screen.popups;
    // The size tells whether anything was removed; closing an unknown popup does not raise the
    // version.
    const auto before = popups.size();
    popups.erase(
        std::remove_if(popups.begin(), popups.end(), [&](const auto& p) { return p.first == id; }),
        popups.end());
    if (popups.size() != before)
        ++m_screen.version;
}

void CScreenModel::DismissTransient()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& popups = m_screen.popups;
    popups.erase(std::remove_if(popups.begin(), popups.end(),
                                [](const auto& p)
                                {
                                    const std::string type = p.second.Get("type");
                                    // Popups of any other type stay open, for they may still
                                    // expect an answer.
                                    return type == "notification" || type == "message";
                                }),
                 popups.end());
}

UiScreen CScreenModel::Snapshot() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_screen;
}

// Like Snapshot, but page children that did not change are moved out of `older` instead of being
// copied, which uses `older` up. The rest is copied in full.
UiScreen CScreenModel::SnapshotSince(UiScreen& older) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    UiScreen out;
    out.tray = m_screen.tray;
    out.page.name = m_screen.page.name;
    out.page.attrs = m_screen.page.attrs;
    out.popups = m_screen.popups;
    out.history = m_screen.history;
    out.application = m_screen.application;
    out.quit = m_screen.quit;
    out.exitCode = m_screen.exitCode;
    out.version = m_screen.version;
    out.stamps = m_screen.stamps;
    std::vector<UiNode>& kept = older.page.children;
    for (std::size_t i = 0; i < m_screen.page.children.size(); ++i)
    {
        const UiNode& child = m_screen.page.children[i];
        // Comparing by position works because page children are only appended or replaced in
        // place, and a setup gives all of them new stamps. With stamps 1, 2, 3 before and 1, 4, 3
        // now, the first and third are moved and the second is copied. Stamp 0 means never stamped
        // and is not trusted.
        if (i < kept.size() && child.stamp != 0 && kept[i].stamp == child.stamp)
        {
            out.page.children.push_back(std::move(kept[i]));
            kept[i] = UiNode();
            // The emptied slot keeps its stamp, so the children of `older` can still be compared
            // by stamp afterwards.
            kept[i].stamp = child.stamp;
        }
        else
            out.page.children.push_back(child);
    }
    return out;
}

std::uint64_t CScreenModel::Version() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_screen.version;
}

bool CScreenModel::QuitRequested() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_screen.quit;
}

Json CScreenModel::ToJson(const UiScreen& screen,
                          const std::function<std::string(const std::string&)>& decrypt,
                          bool showSecrets)
{
    // Works on the screen passed in and takes no lock, so `decrypt`, which may call into the
    // plug-in, does not run under the model's mutex.
    Json out = Json::object();
    out["tray"] = screen.tray;
    out["controls"] = ControlsJson(screen.page, decrypt, showSecrets);
    Json popups = Json::object();
    for (const auto& p : screen.popups)
        popups[p.first] = PopupJson(p.second, decrypt, showSecrets);
    out["popups"] = std::move(popups);
    Json history = Json::array();
    // Each entry remembers whether its own notice was sensitive, so plain and protected lines can
    // stand side by side in the history.
    for (const UiHistoryEntry& h : screen.history)
        history.push_back(IsSecretAttribute("log", "messagehistory", h.sensitive)
                              ? Revealed(h.text, h.sensitive, decrypt, showSecrets)
                              : h.text);
    out["history"] = std::move(history);
    Json application = Json::object();
    for (const auto& a : screen.application)
        application[a.first] = a.second;
    out["application"] = std::move(application);
    out["quit"] = screen.quit;
    // "exitcode" is left out unless a quit notice brought a non-empty one.
    if (!screen.exitCode.empty())
        out["exitcode"] = screen.exitCode;
    return out;
}
