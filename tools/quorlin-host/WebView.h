// What the browser page of `quorlin-host serve` is given: the screen as the page draws it,
// and the documents of the wire panel.
//
// - The screen keeps the order and nesting in which the notices laid the controls out.
//   Sensitive texts come decrypted (through `decrypt`, the plug-in's Decrypt) and never in
//   their protected form; clear secrets (IsSecretAttribute: a password box's value, a web
//   sign-on's result) are left out, and a password box says only whether something has
//   been typed into it.
// - A notice for the wire panel has its secret texts (IsSecretAttribute) masked, as the
//   transcript masks them.
//
// Threads: any; the functions only read their arguments. `decrypt` is called on the
// caller's thread.
#pragma once

#include "tools/quorlin-host/ScreenModel.h"
#include "tools/quorlin-host/Transcript.h"

#include <functional>
#include <string>

using DecryptFunction = std::function<std::string(const std::string&)>;

// {"tray", "page": node, "popups": [{"id", "node"}], "history": [text], "application",
// "quit", "exitcode", "names": VpnNamesView()}; a node is {"n": element name, "a": {attributes},
// "c": [children]} with "typed": true on a password box that holds typed text.
Json PageView(const UiScreen& screen, const DecryptFunction& decrypt);

// The parts of PageView, for the patches that carry one of them (ScreenPatch.h): a node
// (the page, a popup, a control), one history text, the "application" object.
Json PageNodeView(const UiNode& node, const DecryptFunction& decrypt);
Json HistoryView(const UiHistoryEntry& entry, const DecryptFunction& decrypt);
Json ApplicationView(const UiScreen& screen);

// The names of the VPN client API's numbers that the page shows and sends (see
// VpnApiNames.h): {"ConnectionState": [{"value", "name", "label"}], "MessageType": ...}.
Json VpnNamesView();

// `notice` with the texts that IsSecretAttribute names replaced by "****".
std::string MaskedNotice(const std::string& notice);
