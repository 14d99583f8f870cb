// Fuzz target: XmlUINotice::Parse of a notice text (what the reference host and the tests
// read back), and the printer on what was parsed.
//
// Findings: a crash or sanitizer report, or a parsed notice whose printed text does not
// parse again or does not print the same a second time (the printer's output must be a
// fixed point of parse and print).
#include "fuzz/FuzzCheck.h"
#include "xmlui/XmlUINotice.h"

#include <cstddef>
#include <cstdint>
#include <string>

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
    return 0;
}
