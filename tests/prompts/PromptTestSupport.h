// Helpers for the credential prompt suites: prompt descriptions, finding notices in what the
// host received, reading a popup's layout, and building the host's answers.
//
// Threads: test thread only (the fixture's module runs its own worker thread).
#pragma once

#include "tests/support/ModuleFixture.h"
#include "tests/support/PromptBuilders.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace prompts_test
{
using prompt_builders::Field;
using prompt_builders::LoginPrompt;
using prompt_builders::WebSignOn;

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
