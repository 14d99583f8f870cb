// CDemoRenderer: the screen model drawn as text for a person, in at most 80 columns: the
// VPN tile (title, server list, action button, status lines, tray state), every open
// popup with its controls, the statistics overview and the latest lines of the message
// history. Plain ASCII; on a terminal the headings are bold, elsewhere (a log file, a
// pipe) no control code is written.
//
// Threads: host thread. `decrypt` turns a protected (sensitive) text into its display
// text; it is called while drawing, never from a plug-in callback.
#pragma once

#include "tools/quorlin-host/ScreenModel.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

class CDemoRenderer
{
public:
    CDemoRenderer(std::ostream& out, bool terminal,
                  std::function<std::string(const std::string&)> decrypt);

    // A step of the story: its number and what the user (or the system) does.
    void Heading(int number, const std::string& action);
    // A paragraph of narration, wrapped.
    void Say(const std::string& text);
    // A problem the story ran into.
    void Problem(const std::string& text);
    void Screen(const UiScreen& screen);

    // `text` broken into lines of at most `width` characters at spaces.
    static std::vector<std::string> Wrap(const std::string& text, std::size_t width);

private:
    std::string Bold(const std::string& text) const;
    std::string Display(const UiNode& node, const char* attr) const;
    void Tile(const UiScreen& screen);
    void Popup(const std::string& id, const UiNode& popup);
    void Notification(const UiNode& popup);
    void Overview(const UiScreen& screen);
    void History(const UiScreen& screen);
    void BoxTop(const std::string& left, const std::string& right);
    void BoxLine(const std::string& text);
    void BoxText(const std::string& text, std::size_t indent = 0);
    // `text` after a label column, continued under it.
    void Labelled(const std::string& label, const std::string& text);
    void BoxBottom();
    std::string Row(const UiNode& row) const;
    std::string Control(const UiNode& c) const;

    std::ostream& m_out;
    bool m_terminal;
    std::function<std::string(const std::string&)> m_decrypt;
};
