// Notices as the plug-in writes them, for the tests of the host's own parts (the screen
// model, the page's view and its patches). Threads: [any thread; no lock].
#pragma once

#include <string>

// A notice of `type` holding `body`; `rootAttrs` go on its root (" state=\"Good\"").
inline std::string Notice(const std::string& type, const std::string& body,
                          const std::string& rootAttrs = std::string())
{
    return "<wdguiNotice module=\"com.tovrin.wendral.presentation.vpn\" type=\"" + type +
           "\" timestamp=\"12/18/26 20:14:31\"" + rootAttrs + ">" + body + "</wdguiNotice>";
}

// A popup notice of one popup with `attrs` holding `body`.
inline std::string Popup(const std::string& attrs, const std::string& body)
{
    return Notice("popup", "<popup timestamp=\"x\" " + attrs + ">" + body + "</popup>");
}
