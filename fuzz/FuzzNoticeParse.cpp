// Fuzz target: XmlUINotice::Parse of a notice text (what the reference host and the tests
// read back), and the printer on what was parsed.
//
// Findings: a crash or sanitizer report, or a parsed notice whose printed text does not
// parse again or does not print the same a second time (the printer's output must be a
// fixed point of parse and print), or a printed text that a conforming parser (expat)
// refuses although it accepted the input. Control characters, which XML 1.0 cannot carry,
// count as accepted in the input's text and attribute values: the printer must write them
// in a form that can be carried.
#include "fuzz/FuzzCheck.h"
#include "xmlui/XmlUINotice.h"

#include <expat.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
bool IsControl(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x01 && u < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

bool WellFormed(const std::string& text)
{
    XML_Parser parser = XML_ParserCreate("UTF-8");
    const bool ok =
        XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
}

// The input as a conforming parser would judge it if its control characters were carried:
// each one in character data or a quoted value becomes a space. One anywhere else (in a
// name, a comment, a declaration) makes an input this target does not judge: empty.
std::string WithControlsCarried(const std::string& text)
{
    std::string out = text;
    enum class At
    {
        Text,
        Tag,
        Quoted
    } at = At::Text;
    char quote = 0;
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        const char c = out[i];
        if (at == At::Text && out.compare(i, 9, "<![CDATA[") == 0)
        {
            const std::size_t end = out.find("]]>", i + 9);
            for (std::size_t j = i + 9; j < end && j < out.size(); ++j)
            {
                out[j] = IsControl(out[j]) ? ' ' : out[j];
            }
            if (end == std::string::npos)
            {
                break;
            }
            i = end + 2;
            continue;
        }
        if (IsControl(c))
        {
            if (at == At::Tag)
            {
                return {};
            }
            out[i] = ' ';
        }
        else if (at == At::Text && c == '<')
        {
            at = At::Tag;
        }
        else if (at == At::Tag && (c == '"' || c == '\''))
        {
            at = At::Quoted;
            quote = c;
        }
        else if (at == At::Tag && c == '>')
        {
            at = At::Text;
        }
        else if (at == At::Quoted && c == quote)
        {
            at = At::Tag;
        }
    }
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    XmlUINotice notice(NoticeType::Update);
    if (!notice.Parse(text.c_str()))
        return 0;
    // The printer writes the first top-level node only (a declaration may come first).
    if (notice.FirstNode().GetName() != "wdguiNotice")
        return 0;
    const std::string printed = notice.ToString();
    // A character reference to NUL ("&#0;") puts a NUL into a value: no text can carry it.
    // A declaration inside an element is kept as a node, and one without attributes prints
    // as "<?xml?>", which reads back as a processing instruction (dropped). Neither occurs in
    // a notice that the module builds, which holds elements and attributes only.
    if (printed.find('\0') != std::string::npos || printed.find("<?") != std::string::npos)
        return 0;
    XmlUINotice again(NoticeType::Update);
    quorlin_fuzz::Check(again.Parse(printed.c_str()), "a printed notice does not parse");
    quorlin_fuzz::Check(again.GetType() == notice.GetType(), "a printed notice changed its type");
    quorlin_fuzz::Check(again.ToString() == printed, "a printed notice prints differently");
    // The input ends at its first NUL for the module's parser; the same for expat.
    const std::string judged = WithControlsCarried(text.substr(0, text.find('\0')));
    if (!judged.empty() && WellFormed(judged))
    {
        quorlin_fuzz::Check(WellFormed(printed),
                            "a well-formed notice prints as text a conforming parser refuses");
    }
    return 0;
}
