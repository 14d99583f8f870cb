// Turning what the user does on the screen into event documents, as a host must:
//
// - press: the handler name is the value of the control's event attribute ("OnPress",
//   "OnSelect", "OnClose" ...); the event carries every control that the attribute's
//   submit list ("OnPressID" ...) names, with its current value (a text field's or
//   combobox's "value", a checkbox's "checked"). A password's value is sent only in the
//   plug-in's protected form. A control that is disabled, hidden, inside a hidden popup,
//   not on the screen, or without that handler sends nothing.
// - a file popup answered with OK (and the chosen path in the root's "value") or Cancel;
// - the embedded browser reporting an error (its "OnError", with a "webbrowser" element
//   carrying "error").
//
// Threads: host thread. `encrypt` is called here, never from a plug-in callback.
#pragma once

#include "platform/runtime/SecureString.h"
#include "tools/quorlin-host/ScreenModel.h"

#include <functional>
#include <optional>
#include <string>

// BuiltEvent::why of a control (or popup) that is not on the screen at all.
inline constexpr const char* kNotShown = "not shown";

struct BuiltEvent
{
    bool sent = false;
    std::string why;   // when not sent: "disabled", "hidden", "no handler", "not shown"
    std::string error; // when a password could not be protected
    std::string xml;   // the event document to send
    std::string shown; // the same with secrets (IsSecretAttribute) as "****", for records
};

// Protects a clear text with the plug-in's Encrypt; nothing when that failed.
using EncryptFunction = std::function<std::optional<std::string>(const SecureString&)>;

// The event a control raises; `event` "" picks the control's usual one (OnSelect for a
// combobox, OnClose for a close button, OnPress otherwise).
BuiltEvent BuildPressEvent(const CScreenModel& model, const std::string& id, std::string event,
                           const EncryptFunction& encrypt);
BuiltEvent BuildFileDialogEvent(const CScreenModel& model, const std::string& popupId,
                                const std::string& path, bool cancel);
BuiltEvent BuildBrowserErrorEvent(const CScreenModel& model, const std::string& id,
                                  const std::string& error);

// `text` as an XML attribute value between double quotes.
std::string XmlAttributeText(const std::string& text);
