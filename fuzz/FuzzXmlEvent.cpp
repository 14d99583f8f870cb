// Fuzz target: an event document as the host sends it, read by XmlUIEvent the way the
// dispatcher and the feature pages read it (handler name, controls by id, values, checked
// flags, selected combobox values, root attributes and the browser's error).
//
// Findings: a crash or sanitizer report, or a valid event that breaks its own promises (an
// empty handler name, a root that is not indexed under it).
#include "fuzz/FuzzCheck.h"
#include "xmlui/XmlUIEvent.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
// The ids the module looks up in events.
const char* const kIds[] = {"simple_headend_combobox",
                            "group_list",
                            "username",
                            "password",
                            "cwarn_import_cert_checkbox",
                            "AutoConnect",
                            "ReconnectDelay",
                            "sso_token",
                            ""};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const XmlUIEvent event(text.c_str());
    if (!event.IsValid())
    {
        quorlin_fuzz::Check(event.GetId().empty(), "an invalid event has a handler name");
        quorlin_fuzz::Check(event.GetControl("x").IsNull(), "an invalid event has controls");
        quorlin_fuzz::Check(event.Root().IsNull(), "an invalid event has a root");
        return 0;
    }
    const std::string id(event.GetId());
    quorlin_fuzz::Check(!id.empty(), "a valid event without a handler name");
    // A character reference to NUL ("&#0;", "&#x;") puts a NUL into a value; looked up as a
    // C string, such a name ends there.
    if (id.find('\0') == std::string::npos)
        quorlin_fuzz::Check(!event.GetControl(id.c_str()).IsNull(),
                            "the root is not indexed under the handler name");
    quorlin_fuzz::Check(event.GetControl(nullptr).IsNull(), "a null id found a control");

    std::size_t read = 0;
    for (const char* controlId : kIds)
    {
        const XmlUICtrl control = event.GetControl(controlId);
        read += control.GetAttribute("value").size();
        read += control.GetAttribute("checked") == "true" ? 1 : 0;
        read += GetSelectedValue(control).size();
        read += control.GetName().size();
    }
    const XmlNode root = event.Root();
    read += root.GetAttribute("value").size();
    read += root.FirstChild("webbrowser").GetAttribute("error").size();
    // Keeps the reads from being optimised away.
    quorlin_fuzz::Check(read < (std::size_t{1} << 40), "impossible size");
    return 0;
}
