// The demo's text rendering of the screen; see DemoRenderer.h.
#include "tools/quorlin-host/DemoRenderer.h"

#include <algorithm>
#include <utility>

namespace
{
// Every line fits 80 columns: two columns of margin, a box of 76.
constexpr std::size_t kBoxWidth = 76;
// Leaves 72 columns for text, because BoxLine spends a bar and a space on each side. With the
// margin a box row takes 2 + 76 = 78 columns.
constexpr std::size_t kInner = kBoxWidth - 4; // "| " text " |"
// Counts history entries, not printed lines: a long entry still wraps over as many lines as it
// needs.
constexpr std::size_t kHistoryLines = 6;
const char* const kMargin = "  ";

// Columns a UTF-8 text takes (one per code point; the texts here are not East Asian).
std::size_t Columns(const std::string& text)
{
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx, so counting all the other bytes counts code
    // points: an e with an acute accent is two bytes, C3 A9, but one column.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

// At most `width` columns of `text`, cut at a code point boundary.
std::string Cut(const std::string& text, std::size_t width)
{
    std::size_t cols = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) != 0x80)
        {
            // The test runs on the first byte of the next code point, so the trailing bytes of the
            // last kept character stay with it. A text of exactly `width` columns never gets here
            // and is returned whole.
            if (cols == width)
                return text.substr(0, i);
            ++cols;
        }
    }
    return text;
}

// Fills up but never shortens: a text that is already too wide comes back unchanged, so callers
// that need a fixed width call Cut first.
std::string Pad(const std::string& text, std::size_t width, char fill = ' ')
{
    const std::size_t cols = Columns(text);
    return cols >= width ? text : text + std::string(width - cols, fill);
}

// An input field: its text on a line to type on.
std::string Field(const std::string& text)
{
    // Sixteen columns is a minimum, not a limit: "demo" is followed by twelve underscores, while a
    // longer value widens the field.
    return "[" + Pad(text, 16, '_') + "]";
}

// Line breaks, tabs and other control characters of a text become spaces: a notice's
// text must not move the cursor of the terminal it is shown on.
std::string Printable(const std::string& text)
{
    std::string out = text;
    // Each byte is replaced in place. The cast matters where char is signed: without it the bytes
    // of a multi-byte character would be negative, count as below 0x20 and be blanked.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return out;
}

// The leading space belongs to the result, so callers append it directly to a control's text and
// an enabled control gets nothing extra.
std::string Greyed(const UiNode& c)
{
    return c.IsTrue("disabled") ? " (greyed out)" : "";
}

// A title child wins even when its value is empty; then the popup's type decides, and an unlisted
// type falls back to the id. The text is returned raw, since BoxTop cleans and cuts it.
std::string PopupTitle(const UiNode& popup)
{
    for (const UiNode& c : popup.children)
        if (c.name == "title")
            return c.Get("value");
    const std::string type = popup.Get("type");
    if (type == "banner")
        return "Login banner";
    if (type == "certWarning")
        return "Untrusted server certificate";
    if (type == "certBlocked")
        return "Connection blocked";
    if (type == "file")
        return "Save as";
    if (type == "message")
    {
        // Only an ASCII lower-case first letter is changed, by subtracting 'a' - 'A' = 32:
        // "warning" becomes "Warning". Any other first character has 0 subtracted and stays.
        std::string severity = popup.Get("severity");
        if (!severity.empty())
            severity[0] = static_cast<char>(
                severity[0] - ('a' <= severity[0] && severity[0] <= 'z' ? 'a' - 'A' : 0));
        return severity.empty() ? "Message" : severity;
    }
    return popup.Get("id");
}

// Searches containers such as layouts and their rows at any depth, but does not descend into a
// control's own children, for instance the items of a combobox.
bool HasCloseButton(const UiNode& n)
{
    for (const UiNode& c : n.children)
    {
        if (c.name == "closebutton")
            return true;
        if (!IsControlName(c.name) && HasCloseButton(c))
            return true;
    }
    return false;
}
} // namespace

// The stream is held by reference and must outlive the renderer, as must anything `decrypt`
// captures. `decrypt` may be empty; sensitive texts are then drawn in their protected form.
CDemoRenderer::CDemoRenderer(std::ostream& out, bool terminal,
                             std::function<std::string(const std::string&)> decrypt)
    : m_out(out), m_terminal(terminal), m_decrypt(std::move(decrypt))
{
}

std::vector<std::string> CDemoRenderer::Wrap(const std::string& text, std::size_t width)
{
    std::vector<std::string> lines;
    std::string line;
    std::size_t pos = 0;
    // Control characters become spaces before the split, so a line break in the text only
    // separates words and does not force a new line. Runs of spaces collapse to a single one.
    const std::string clean = Printable(text);
    while (pos < clean.size())
    {
        const std::size_t space = clean.find(' ', pos);
        const std::size_t end = space == std::string::npos ? clean.size() : space;
        std::string word = clean.substr(pos, end - pos);
        pos = end + 1;
        if (word.empty())
            continue;
        // A word wider than a whole line is cut hard. The pending line goes out first to keep the
        // order. With width 10, a word of 25 columns gives two full lines, and its last 5 columns
        // go on as an ordinary word. `width` must be at least 1, or the word would never get
        // shorter.
        while (Columns(word) > width)
        {
            if (!line.empty())
            {
                lines.push_back(line);
                line.clear();
            }
            const std::string head = Cut(word, width);
            lines.push_back(head);
            word = word.substr(head.size());
        }
        if (line.empty())
            line = word;
        else if (Columns(line) + 1 + Columns(word) <= width)
            line += " " + word;
        else
        {
            lines.push_back(line);
            line = word;
        }
    }
    // An empty or blank text still yields one empty line, so callers can rely on at least one
    // element; Labelled, for example, then still prints its label.
    if (!line.empty() || lines.empty())
        lines.push_back(line);
    return lines;
}

std::string CDemoRenderer::Bold(const std::string& text) const
{
    // The escape codes would be counted by Columns, so a text must be measured and padded before
    // it is made bold, as Heading does.
    return m_terminal ? "\x1b[1m" + text + "\x1b[0m" : text;
}

std::string CDemoRenderer::Display(const UiNode& node, const char* attr) const
{
    // The protected value has to reach `m_decrypt` unchanged, so Printable is applied only to the
    // result, which may itself contain line breaks.
    const std::string value = node.Get(attr);
    if (node.IsTrue("sensitive") && !value.empty() && m_decrypt)
        return Printable(m_decrypt(value));
    return Printable(value);
}

void CDemoRenderer::Heading(int number, const std::string& action)
{
    std::string head = "== " + std::to_string(number) + ". ";
    // "== 1. " takes 6 columns, which leaves 71 for the action. The extra 1 keeps room for the
    // space before the closing rule.
    const std::vector<std::string> lines = Wrap(action, 78 - Columns(head) - 1);
    m_out << "\n";
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        // Continuation lines are indented by the width of the number, and only the last line gets
        // the rule. A last line of 40 columns is followed by a space and 37 equals signs, 78
        // columns in all; a nearly full one still gets two signs.
        std::string line = (i == 0 ? head : std::string(Columns(head), ' ')) + lines[i];
        if (i + 1 == lines.size())
            line += " " + std::string(78 > Columns(line) + 1 ? 78 - Columns(line) - 1 : 2, '=');
        m_out << Bold(line) << "\n";
    }
}

void CDemoRenderer::Say(const std::string& text)
{
    for (const std::string& line : Wrap(text, 78 - 2))
        m_out << kMargin << line << "\n";
}

void CDemoRenderer::Problem(const std::string& text)
{
    // The four columns taken off are the margin and the "! " mark, which later lines replace with
    // two spaces.
    const std::vector<std::string> lines = Wrap(text, 78 - 4);
    for (std::size_t i = 0; i < lines.size(); ++i)
        m_out << kMargin << (i == 0 ? "! " : "  ") << lines[i] << "\n";
}

void CDemoRenderer::BoxTop(const std::string& left, const std::string& right)
{
    const std::string tail = right.empty() ? "-" : " " + right + " -";
    // The right-hand text is subtracted first and only the title is cut, so a long title gives way
    // to the tray state or the close mark. For "VPN" and "tray: Good" the tail takes 13 columns
    // and the title may use 58; the head takes 7, and 55 dashes complete the 76.
    const std::size_t room = kBoxWidth - 2 - Columns(tail) - 3; // "+- " ... "+"
    std::string head = "+- " + Cut(Printable(left), room) + " ";
    std::size_t fill = kBoxWidth - 1 - Columns(head) - Columns(tail);
    m_out << kMargin << head << std::string(std::max<std::size_t>(fill, 1), '-') << tail << "+\n";
}

// Cutting before padding keeps the right border in its column. The text must be one line without
// control characters, which holds for callers that pass the output of Wrap.
void CDemoRenderer::BoxLine(const std::string& text)
{
    m_out << kMargin << "| " << Pad(Cut(text, kInner), kInner) << " |\n";
}

void CDemoRenderer::BoxText(const std::string& text, std::size_t indent)
{
    // The indent comes off the wrapping width, so continuation lines carry the same indent and
    // still fit the box.
    for (const std::string& line : Wrap(text, kInner - indent))
        BoxLine(std::string(indent, ' ') + line);
}

void CDemoRenderer::Labelled(const std::string& label, const std::string& text)
{
    // "Server:", "Action:" and "Status:" are 7 columns each, so two blanks follow them and 63
    // columns remain for the text. An empty label lines its text up under the row above.
    constexpr std::size_t column = 9;
    const std::vector<std::string> lines = Wrap(text, kInner - column);
    for (std::size_t i = 0; i < lines.size(); ++i)
        BoxLine(Pad(i == 0 ? label : std::string(), column) + lines[i]);
}

void CDemoRenderer::BoxBottom()
{
    m_out << kMargin << "+" << std::string(kBoxWidth - 2, '-') << "+\n";
}

// An empty result means there is nothing to draw: the control is hidden, has no text, or is of a
// kind not listed here. Row and Popup skip such results.
std::string CDemoRenderer::Control(const UiNode& c) const
{
    if (c.IsTrue("hidden"))
        return std::string();
    const std::string& n = c.name;
    if (n == "label")
        return Display(c, "value");
    if (n == "button" || n == "autosizebutton")
        return "[ " + Printable(c.Get("label")) + " ]" + Greyed(c);
    if (n == "checkbox")
        return std::string(c.IsTrue("checked") ? "[x] " : "[ ] ") + Printable(c.Get("label")) +
               Greyed(c);
    if (n == "textbox")
        return Field(Printable(c.Get("value"))) + Greyed(c);
    if (n == "passwordbox")
    {
        // Either typed text or a value attribute makes the box look filled. The stars are always
        // eight, so the display does not give away the password's length.
        const bool filled = (c.typed && !c.typed->empty()) || !c.Get("value").empty();
        return Field(filled ? "********" : "") + Greyed(c);
    }
    if (n == "combobox")
        return "[" + Printable(ComboboxValue(c)) + " v]" + Greyed(c);
    if (n == "textarea")
        return Display(c, "value");
    if (n == "webbrowser")
        return "(web page " + Printable(c.Get("start_url")) + ")";
    return std::string();
}

std::string CDemoRenderer::Row(const UiNode& row) const
{
    std::string line;
    for (const UiNode& c : row.children)
    {
        const std::string text = Control(c);
        if (text.empty())
            continue;
        line += line.empty() ? text : "  " + text;
    }
    return line;
}

// Controls are looked up by fixed ids, and one that is absent simply drops its row. The title and
// the tray state are drawn regardless, with "VPN" and "-" as fallbacks.
void CDemoRenderer::Tile(const UiScreen& screen)
{
    const UiNode& page = screen.page;
    std::string title = "VPN";
    if (const UiNode* t = FindControlIn(page, "simple_tile_label"))
        if (!t->Get("value").empty())
            title = Display(*t, "value");
    std::string tray = "tray: " + (screen.tray.empty() ? std::string("-") : screen.tray);
    if (const UiNode* t = FindControlIn(page, "tray_state_string"))
        if (!t->Get("value").empty())
            tray += " (" + Display(*t, "value") + ")";
    BoxTop(title, tray);

    if (const UiNode* box = FindControlIn(page, "simple_headend_combobox"))
    {
        const std::string selected = ComboboxValue(*box);
        Labelled("Server:",
                 (selected.empty() ? std::string("(none)") : Printable(selected)) + Greyed(*box));
        // The chosen server is compared by its raw label, before Printable changes anything. With
        // b selected out of a, b and c, this row reads "also a, c".
        std::string others;
        for (const UiNode& item : box->children)
            if (item.name == "comboitem" && item.Get("label") != selected)
                others += (others.empty() ? "" : ", ") + Printable(item.Get("label"));
        if (!others.empty())
            Labelled("", "also " + others);
    }
    if (const UiNode* button = FindControlIn(page, "simple_action_btn"))
    {
        const std::string label = button->Get("label");
        Labelled("Action:", label.empty() ? std::string("(no label yet)")
                                          : "[ " + Printable(label) + " ]" + Greyed(*button));
    }
    if (const UiNode* status = FindControlIn(page, "simple_status"))
        if (!status->Get("value").empty())
            Labelled("Status:", Display(*status, "value"));
    std::string sub;
    for (const char* id :
         {"simple_substatus_full", "simple_substatus_left", "simple_substatus_right"})
        if (const UiNode* label = FindControlIn(page, id))
            if (!label->Get("value").empty())
                sub += (sub.empty() ? "" : "   ") + Display(*label, "value");
    if (!sub.empty())
        Labelled("", sub);
    BoxBottom();
}

// Drawn without a box: each text child becomes its own paragraph marked "(i)", and the popup's
// other children are not shown.
void CDemoRenderer::Notification(const UiNode& popup)
{
    for (const UiNode& c : popup.children)
        if (c.name == "text")
            for (const std::string& line : Wrap("(i) " + Display(c, "value"), 78 - 2))
                m_out << kMargin << line << "\n";
}

void CDemoRenderer::Popup(const std::string& id, const UiNode& popup)
{
    std::string right = HasCloseButton(popup) ? "[x]" : "";
    // A popup with show="false" is still drawn, but marked; together with a close button the
    // corner reads "hidden [x]".
    if (popup.Get("show") == "false")
        right = "hidden" + std::string(right.empty() ? "" : " ") + right;
    BoxTop(PopupTitle(popup) + " (" + id + ")", right);
    if (!popup.Get("server").empty())
        BoxText("Server: " + Printable(popup.Get("server")));
    if (popup.Find("certErrors"))
    {
        const std::string errors = popup.Get("certErrors");
        std::size_t start = 0;
        while (start <= errors.size())
        {
            // When no line break is left, find returns npos, the largest value, and min turns it
            // into the end of the text. For "a", an empty line and "b", two items are printed: the
            // empty line fails the test below, and after "b" `start` passes the size and ends the
            // loop.
            const std::size_t nl = std::min(errors.find('\n', start), errors.size());
            if (nl > start)
                BoxText("- " + errors.substr(start, nl - start), 2);
            start = nl + 1;
        }
    }
    if (!popup.Get("url").empty())
        BoxText("Page: " + Printable(popup.Get("url")));
    // Controls placed directly in the popup (a banner's buttons, a certificate question's)
    // share one line, in their order.
    std::string loose;
    auto flush = [&]
    {
        if (!loose.empty())
            BoxText(loose);
        loose.clear();
    };
    for (const UiNode& c : popup.children)
    {
        // Both are already part of the box's top line, drawn by PopupTitle and HasCloseButton.
        if (c.name == "title" || c.name == "closebutton")
            continue;
        if (IsControlName(c.name))
        {
            const std::string text = Control(c);
            if (!text.empty())
                loose += loose.empty() ? text : "  " + text;
            continue;
        }
        // Collected controls must be written before any other child, or buttons that precede a
        // text would appear below it. The call after the loop writes those that come last.
        flush();
        if (c.name == "text")
            BoxText(Display(c, "value"));
        else if (c.name == "defaultFileName")
            BoxText("File name: " + Printable(c.Get("value")));
        else if (c.name == "layout")
            for (const UiNode& row : c.children)
            {
                const std::string line = Row(row);
                if (!line.empty())
                    BoxText(line);
            }
    }
    flush();
    BoxBottom();
}

void CDemoRenderer::Overview(const UiScreen& screen)
{
    const UiNode* list = FindControlIn(screen.page, "overview_stat_outlinelistbox");
    if (!list)
        return;
    for (const UiNode& group : list->children)
    {
        if (group.name != "listgroup")
            continue;
        std::string heading = "Statistics";
        std::vector<std::pair<std::string, std::string>> rows;
        for (const UiNode& c : group.children)
        {
            // The same element name has two roles: directly in a group it is the heading, inside a
            // listrow it is a cell. Rows are gathered first so that the heading is printed above
            // them wherever it stands.
            if (c.name == "listrowcolumn")
                heading = "Statistics: " + Printable(c.Get("label"));
            else if (c.name == "listrow")
            {
                std::vector<std::string> cells;
                for (const UiNode& cell : c.children)
                    if (cell.name == "listrowcolumn")
                        cells.push_back(Printable(cell.Get("label")));
                // Gives every row exactly two cells: a missing one becomes empty and further ones
                // are dropped, so the two indexes below exist.
                cells.resize(2);
                rows.emplace_back(cells[0], cells[1]);
            }
        }
        m_out << kMargin << Bold(heading) << "\n";
        for (const auto& r : rows)
            m_out << kMargin << "  " << Pad(Cut(r.first, 28), 28) << " " << Cut(r.second, 44)
                  << "\n";
    }
}

void CDemoRenderer::History(const UiScreen& screen)
{
    if (screen.history.empty())
        return;
    m_out << kMargin << Bold("Message history") << "\n";
    // The comparison guards an unsigned subtraction that would wrap around for a short history.
    // With 9 entries drawing starts at index 3 and shows the last six.
    const std::size_t first =
        screen.history.size() > kHistoryLines ? screen.history.size() - kHistoryLines : 0;
    for (std::size_t i = first; i < screen.history.size(); ++i)
    {
        const UiHistoryEntry& h = screen.history[i];
        // No Printable is needed here, because Wrap cleans the text after decryption.
        const std::string text =
            h.sensitive && !h.text.empty() && m_decrypt ? m_decrypt(h.text) : h.text;
        const std::vector<std::string> lines = Wrap(text, 78 - 6);
        for (std::size_t j = 0; j < lines.size(); ++j)
            m_out << kMargin << (j == 0 ? "  - " : "    ") << lines[j] << "\n";
    }
}

void CDemoRenderer::Screen(const UiScreen& screen)
{
    m_out << "\n";
    Tile(screen);
    for (const auto& p : screen.popups)
    {
        if (p.second.Get("type") == "notification")
            Notification(p.second);
        else
            Popup(p.first, p.second);
    }
    Overview(screen);
    History(screen);
    if (screen.quit)
        m_out << kMargin << "The plug-in asks the host to quit"
              << (screen.exitCode.empty() ? "" : " (exit code " + screen.exitCode + ")") << ".\n";
    // Brings the finished screen out before the caller pauses or goes on to the next step.
    m_out.flush();
}
