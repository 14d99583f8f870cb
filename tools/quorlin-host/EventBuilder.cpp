// Event documents from the screen model; see EventBuilder.h.
#include "tools/quorlin-host/EventBuilder.h"

#include <utility>
#include <vector>

namespace
{
// Builds the event document for a user action out of the screen model, which is only read. Each
// Build function finds its control or popup, takes the handler name from an event attribute and
// has Render write the document. The press and browser events also turn the controls of a submit
// list into EventElement values through SplitList and Submitted. An early exit leaves sent false
// and gives its reason in why or, for a password that could not be encrypted, in error.
struct EventElement
{
    std::string name;
    std::vector<std::pair<std::string, std::string>> attrs;
};

// The handler name becomes the root's id. Values are escaped but element and attribute names are
// written as they are, so names must already be valid XML. Without elements the root closes itself
// and the document is a single line.
std::string Render(const std::string& handler,
                   const std::vector<std::pair<std::string, std::string>>& rootAttrs,
                   const std::vector<EventElement>& elements, bool masked)
{
    std::string xml = "<wdguiEvent id=\"" + XmlAttributeText(handler) + "\"";
    for (const auto& a : rootAttrs)
        xml += " " + a.first + "=\"" + XmlAttributeText(a.second) + "\"";
    if (elements.empty())
        return xml + "/>\n";
    xml += ">\n";
    for (const EventElement& e : elements)
    {
        xml += "\t<" + e.name;
        for (const auto& a : e.attrs)
        {
            // A password (in its protected form) or a sign-on's result, in the records.
            const bool hide =
                masked && IsSecretAttribute(e.name, a.first, false) && !a.second.empty();
            // An empty secret is written as empty even when masked, so a record still tells a
            // blank password from one that was entered.
            xml += " " + a.first + "=\"" +
                   (hide ? std::string("****") : XmlAttributeText(a.second)) + "\"";
        }
        xml += "/>\n";
    }
    return xml + "</wdguiEvent>\n";
}

BuiltEvent NotSent(const char* why)
{
    BuiltEvent e;
    e.why = why;
    return e;
}

// Empty entries are dropped and spaces are kept: "a,,b," gives "a" and "b".
std::vector<std::string> SplitList(const std::string& list)
{
    std::vector<std::string> ids;
    std::size_t start = 0;
    // The bound includes size() because a trailing comma leaves start there: for "a," the second
    // pass starts at 2, finds no comma, adds nothing and breaks.
    while (start <= list.size())
    {
        const std::size_t comma = list.find(',', start);
        const std::size_t end = comma == std::string::npos ? list.size() : comma;
        if (end > start)
            ids.push_back(list.substr(start, end - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return ids;
}

// One submitted control with its current value. False with `error` when a password
// could not be protected.
bool Submitted(const UiNode& c, const EncryptFunction& encrypt, EventElement& out,
               std::string& error)
{
    out.name = c.name;
    out.attrs.emplace_back("id", c.Get("id"));
    if (c.name == "checkbox")
    {
        out.attrs.emplace_back("checked", c.IsTrue("checked") ? "true" : "false");
        return true;
    }
    if (c.name == "combobox")
    {
        out.attrs.emplace_back("value", ComboboxValue(c));
        return true;
    }
    if (c.name == "passwordbox")
    {
        // What the user typed wins, even if it is empty; the value attribute counts only when
        // nothing was typed.
        SecureString clear = c.typed ? *c.typed : SecureString(c.Get("value"));
        std::string value;
        // An empty password skips encryption and goes out as an empty value, so it cannot fail
        // here.
        if (!clear.empty())
        {
            // A missing encrypt function counts as a failed encryption, so clear text never
            // reaches the document.
            std::optional<std::string> hex = encrypt ? encrypt(clear) : std::nullopt;
            if (!hex)
            {
                error = "the password of '" + c.Get("id") + "' could not be encrypted";
                return false;
            }
            value = std::move(*hex);
        }
        out.attrs.emplace_back("value", value);
        return true;
    }
    out.attrs.emplace_back("value", c.Get("value"));
    return true;
}

std::string DefaultEvent(const std::string& controlType)
{
    if (controlType == "combobox")
        return "OnSelect";
    if (controlType == "closebutton")
        return "OnClose";
    return "OnPress";
}
} // namespace

// Each character is examined once, so the ampersand of an inserted entity is not escaped again.
// Bytes of multi-byte UTF-8 characters pass through unchanged, since only ASCII characters are
// replaced.
std::string XmlAttributeText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The order of the checks decides which reason is reported: a disabled control in a hidden popup
// gives "disabled", not "hidden".
BuiltEvent BuildPressEvent(const CScreenModel& model, const std::string& id, std::string event,
                           const EncryptFunction& encrypt)
{
    const UiFound hit = model.Find(id);
    if (!hit.found)
        return NotSent(kNotShown);
    const UiNode& control = hit.control;
    if (event.empty())
        event = DefaultEvent(control.name);
    if (control.IsTrue("disabled"))
        return NotSent("disabled");
    if (control.IsTrue("hidden") || !hit.popupShown)
        return NotSent("hidden");
    const std::string handler = control.Get(event);
    if (handler.empty())
        return NotSent("no handler");

    std::vector<EventElement> elements;
    // The submit list's attribute is the event name plus "ID", so "OnSelect" reads "OnSelectID".
    // Elements keep the order of that list.
    for (const std::string& sid : SplitList(control.Get(event + "ID")))
    {
        const UiFound sub = model.Find(sid, hit.popup);
        if (!sub.found)
            continue; // not on the screen: a host has nothing to report for it
        EventElement e;
        std::string error;
        if (!Submitted(sub.control, encrypt, e, error))
        {
            // One password that cannot be encrypted abandons the whole event; why stays empty and
            // only error is set.
            BuiltEvent failed;
            failed.error = error;
            return failed;
        }
        elements.push_back(std::move(e));
    }
    BuiltEvent built;
    built.sent = true;
    // Both documents come from the same elements, so each password is encrypted once and the two
    // texts differ only in the masked values.
    built.xml = Render(handler, {}, elements, false);
    built.shown = Render(handler, {}, elements, true);
    return built;
}

BuiltEvent BuildFileDialogEvent(const CScreenModel& model, const std::string& popupId,
                                const std::string& path, bool cancel)
{
    // The popup pointer below points into this local snapshot, which therefore has to live until
    // the handler has been read.
    const UiScreen screen = model.Snapshot();
    const UiNode* popup = nullptr;
    for (const auto& p : screen.popups)
        if (p.first == popupId)
            popup = &p.second;
    if (!popup)
        return NotSent(kNotShown);
    const std::string handler = popup->Get(cancel ? "OnCancel" : "OnOK");
    if (handler.empty())
        return NotSent("no handler");
    std::vector<std::pair<std::string, std::string>> rootAttrs;
    // The path is sent only with OK; a cancelled dialog sends the bare root.
    if (!cancel)
        rootAttrs.emplace_back("value", path);
    BuiltEvent built;
    built.sent = true;
    built.xml = Render(handler, rootAttrs, {}, false);
    built.shown = built.xml;
    return built;
}

BuiltEvent BuildBrowserErrorEvent(const CScreenModel& model, const std::string& id,
                                  const std::string& error)
{
    const UiFound hit = model.Find(id);
    if (!hit.found || hit.control.name != "webbrowser")
        return NotSent(kNotShown);
    const std::string handler = hit.control.Get("OnError");
    if (handler.empty())
        return NotSent("no handler");
    EventElement browser;
    browser.name = "webbrowser";
    browser.attrs.emplace_back("id", id);
    browser.attrs.emplace_back("error", error);
    std::vector<EventElement> elements{browser};
    for (const std::string& sid : SplitList(hit.control.Get("OnErrorID")))
    {
        if (sid == id)
            continue; // the browser element itself is already there
        const UiFound sub = model.Find(sid, hit.popup);
        EventElement e;
        std::string unused;
        // Passwords are excluded before Submitted runs, because no encrypt function is passed and
        // a filled one would fail.
        if (sub.found && sub.control.name != "passwordbox" &&
            Submitted(sub.control, nullptr, e, unused))
            elements.push_back(std::move(e));
    }
    BuiltEvent built;
    built.sent = true;
    built.xml = Render(handler, {}, elements, false);
    built.shown = built.xml;
    return built;
}
