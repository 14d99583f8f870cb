// Updates of the browser page by difference: what changed between two screens, as patches
// of the page's view (PageView, WebView.h). Every node, history text and field a patch
// carries is built by the code that builds the whole view, so the secret rules are the
// view's own.
//
// A patch is one JSON object; "op" says what it does to the view:
//   {"op":"screen", "tray"?, "application"?, "quit"?, "exitcode"?}  those fields set
//   {"op":"page", "node"}          the page's node replaced whole (its own attributes
//                                  changed, or it holds fewer controls than before)
//   {"op":"control", "at", "id"?, "node"}  the page's child number `at` replaced
//   {"op":"add", "at", "id"?, "node"}      a child appended to the page (`at`: its number)
//   {"op":"rows", "path", "start", "count", "rows"}  in a list: of the children of the node
//                                  at `path` (child numbers from the page's: the list, then
//                                  its groups), `count` from number `start` dropped and the
//                                  nodes `rows` put in their place; a list whose own
//                                  attributes did not change is patched so, never resent
//   {"op":"close", "id"}           the popup of that id closed
//   {"op":"popup", "id", "node"}   the popup of that id replaced, or opened after the others
//   {"op":"history", "drop", "add"} the oldest `drop` texts dropped, the texts `add` appended
// A list of patches is applied in its order; a node that did not change is in none.
//
// Ownership: a CScreenPatcher is a value owned by its holder (the web session) and keeps a
// copy of the last screen; nothing is shared. Threads: the tags below; a patcher is used by
// one thread at a time (the web session's host thread).
#pragma once

#include "gui_sdk/src/Plugins/PresentationPluginCommon/ThreadTags.h"
#include "tools/quorlin-host/ScreenModel.h"
#include "tools/quorlin-host/WebView.h"

// [any thread; no lock] Applies `patches` to `view` (a PageView), moving their nodes into it. False
// when a patch does not fit the view (a child number beyond its children, an unknown op): the view
// is then partly patched and must be rebuilt whole.
bool ApplyPagePatches(Json& view, Json&& patches);

class CScreenPatcher
{
public:
    // [host thread; no lock] The patches that turn the screen given last into `screen` (an empty
    // list when the page would show the same), and `screen` becomes the last. Before the first call
    // the last screen is the empty one, whose view is PageView(UiScreen{}).
    Json Update(UiScreen&& screen, const DecryptFunction& decrypt);
    // [host thread; takes the model's lock] The same for the model's screen now: a child of
    // the page whose stamp did not change is neither copied nor compared.
    Json Update(const CScreenModel& model, const DecryptFunction& decrypt);
    // [host thread; no lock] The screen given last.
    const UiScreen& Last() const { return m_last; }

private:
    UiScreen m_last;
};
