// Small readers and builders for the tests of the VPN client's notices, exit notices and
// questions (banner, reminder, certificate popups).
#pragma once

#include "tests/support/ModuleFixture.h"

#include <cstddef>
#include <regex>
#include <string>
#include <variant>
#include <vector>

namespace noticetest
{
// The event the host sends when a control's handler fires, with optional content.
inline std::string Event(const std::string& handler, const std::string& content = "")
{
    return "<wdguiEvent id=\"" + handler + "\">" + content + "</wdguiEvent>";
}

// A notice text with its time stamp blanked, for comparing whole notices.
inline std::string WithoutTimestamp(const std::string& text)
{
    static const std::regex stamp("timestamp=\"[^\"]*\"");
    return std::regex_replace(text, stamp, "timestamp=\"...\"");
}

// True for a popup notice that disposes of `id`.
inline bool IsDispose(const NoticeView& notice, const std::string& id)
{
    return notice.Type() == "popup" && notice.PopupAttr("id") == id &&
           notice.PopupAttr("dispose") == "true";
}

inline XmlNode PopupElement(const NoticeView& notice)
{
    return notice.Root().FirstChild("popup");
}

// The names of the popup element's children, in document order.
inline std::vector<std::string> PopupChildren(const NoticeView& notice)
{
    std::vector<std::string> names;
    for (XmlNode child = PopupElement(notice).FirstChild(); !child.IsNull();
         child = child.NextSibling())
    {
        names.push_back(child.GetName());
    }
    return names;
}

// The boolean arguments of a call, in order ("?" for an argument of another type).
inline std::string BoolArgs(const ApiCall& call)
{
    std::string text;
    for (const ApiCall::Arg& arg : call.args)
    {
        const bool* value = std::get_if<bool>(&arg);
        text += value == nullptr ? "?" : (*value ? "T" : "F");
    }
    return text;
}

// Every notice text and every log message that contains `needle`.
inline std::vector<std::string> Containing(const std::vector<std::string>& texts,
                                           const std::vector<LogRecord>& logs,
                                           const std::string& needle)
{
    std::vector<std::string> hits;
    for (const std::string& text : texts)
    {
        if (text.find(needle) != std::string::npos)
        {
            hits.push_back(text);
        }
    }
    for (const LogRecord& record : logs)
    {
        if (record.message.find(needle) != std::string::npos)
        {
            hits.push_back(record.message);
        }
    }
    return hits;
}
} // namespace noticetest
