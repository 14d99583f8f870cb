// Fuzz target: an event document from the host, through a live module's EventNotification
// and its worker thread, with the simulator attached and the popups of every feature open,
// so that the dispatcher's actions run on whatever the text names.
//
// Input: byte 0 names the rig's scene (connection state and kind of credential prompt), the
// rest is the event text.
//
// Findings: a crash or sanitizer report anywhere in the module, a notice that does not
// parse, a refused EventNotification, or a worker thread that does not come back.
#include "fuzz/FuzzRig.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    quorlin_fuzz::ModuleRig& rig = quorlin_fuzz::ModuleRig::Instance();
    rig.Prepare(data[0]);
    // The host hands over a NUL-terminated text: a NUL inside the input ends it there.
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    rig.Send(text.c_str());
    return 0;
}
