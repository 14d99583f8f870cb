// Helpers for the credential prompt suites: prompt descriptions, finding notices in what the
// host received, reading a popup's layout, and building the host's answers.
//
// Threads: test thread only (the fixture's module runs its own worker thread).
#pragma once

#include "tests/support/ModuleFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace prompts_test
{
inline PromptEntryDesc Field(std::wstring name, std::wstring label, int type,
                             std::wstring value = std::wstring())
{
    PromptEntryDesc entry;
    entry.name = std::move(name);
    entry.label = std::move(label);
    entry.type = type;
    entry.value = std::move(value);
    return entry;
}

inline PromptEntryDesc WebSignOn(std::wstring name, bool external = false)
{
    PromptEntryDesc entry = Field(std::move(name), L"", 7);
    PromptEntryBase::SingleAttributes sso;
    sso.startUrl = L"https://idp.example/start";
    sso.finalUrl = L"https://idp.example/done";
    sso.cookieName = L"session";
    sso.errorCookieName = L"session_error";
    sso.timeout = 90;
    sso.userAgent = L"QuorlinAgent/1";
    sso.externalBrowser = external;
    sso.ignoredFqdns = {L"a.example", L"b.example"};
    entry.sso = sso;
    return entry;
}

// A user-name and password prompt, the common case.
inline PromptDesc LoginPrompt()
{
    PromptDesc prompt;
    prompt.type = ConnectPromptType::Credentials;
    prompt.message = L"Please enter your username and password.";
    prompt.submit = L"Connect";
    prompt.entries = {Field(L"username", L"Username:", PromptEntryType::Text),
                      Field(L"password", L"Password:", PromptEntryType::Password)};
    return prompt;
}

// The notices of one kind from a list, in order.
inline std::vector<const NoticeView*> OfType(const std::vector<NoticeView>& notices,
                                             const std::string& type)
{
    std::vector<const NoticeView*> found;
    for (const NoticeView& n : notices)
    {
        if (n.Type() == type)
        {
            found.push_back(&n);
        }
    }
    return found;
}

// The popup notice that opens (or changes, but does not dispose) the popup `id`.
inline const NoticeView* FindPopup(const std::vector<NoticeView>& notices, const std::string& id)
{
    for (const NoticeView& n : notices)
    {
        if (n.Type() == "popup" && n.PopupAttr("id") == id && n.PopupAttr("dispose") != "true")
        {
            return &n;
        }
    }
    return nullptr;
}

inline bool IsDisposed(const std::vector<NoticeView>& notices, const std::string& id)
{
    for (const NoticeView& n : notices)
    {
        if (n.Type() == "popup" && n.PopupAttr("id") == id && n.PopupAttr("dispose") == "true")
        {
            return true;
        }
    }
    return false;
}

// The ids of the controls of each row of a popup's layout ("" for an element without id).
inline std::vector<std::vector<std::string>> Rows(const NoticeView& popup)
{
    std::vector<std::vector<std::string>> rows;
    const XmlNode layout = popup.Root().FirstChild("popup").FirstChild("layout");
    for (XmlNode row = layout.FirstChild("row"); !row.IsNull(); row = row.NextSibling())
    {
        std::vector<std::string> ids;
        for (XmlNode c = row.FirstChild(); !c.IsNull(); c = c.NextSibling())
        {
            ids.push_back(c.GetAttribute("id"));
        }
        rows.push_back(ids);
    }
    return rows;
}

// The element name of the control with this id ("" when there is none).
inline std::string ElementName(const NoticeView& n, const char* id)
{
    return n.Has(id) ? n.Control(id).GetName() : std::string();
}

// One control of an event document.
struct EventControl
{
    std::string element; // "textbox", "passwordbox", "combobox", "webbrowser" ...
    std::string id;
    std::string value;
};

inline std::string EventXml(const std::string& handler, const std::vector<EventControl>& controls,
                            const std::string& extra = std::string())
{
    std::string xml = "<wdguiEvent id=\"" + handler + "\">";
    for (const EventControl& c : controls)
    {
        xml += "<" + c.element + " id=\"" + c.id + "\" value=\"" + c.value + "\"/>";
    }
    xml += extra;
    xml += "</wdguiEvent>";
    return xml;
}

inline std::optional<std::string> EntryValue(const ApiCall& submit, const std::string& name)
{
    for (const ApiCall::Entry& e : submit.entries)
    {
        if (e.name == name)
        {
            return e.value;
        }
    }
    return std::nullopt;
}

// A started, disconnected module, ready for prompts.
class PromptFixture : public ModuleFixture
{
protected:
    void SetUp() override
    {
        ModuleFixture::SetUp();
        StartDisconnected();
    }

    // Injects the prompt and hands back what the host received for it.
    std::vector<NoticeView> ShowPrompt(const PromptDesc& prompt)
    {
        Sim().InjectPrompt(prompt);
        Settle();
        return TakeNoticeViews();
    }

    // Shows the prompt and hands back its credential popup (the test fails without one).
    NoticeView ShowCredentialPopup(const PromptDesc& prompt)
    {
        const std::vector<NoticeView> notices = ShowPrompt(prompt);
        const NoticeView* popup = FindPopup(notices, "credential_dialog");
        EXPECT_NE(popup, nullptr) << "no credential popup";
        return NoticeView(popup ? popup->Text() : std::string());
    }
};
} // namespace prompts_test
