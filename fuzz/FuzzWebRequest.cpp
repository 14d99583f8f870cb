// Fuzz target: the JSON text of a notice that asks the host to open a web page (message type
// 5), as the VPN client hands it to the module's notice handler.
//
// Findings: a crash or sanitizer report (the parser's errors must all be caught), an
// exception that leaves the handler, or a popup notice that does not parse.
#include "fuzz/FuzzRig.h"
#include "platform/runtime/TextConv.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace
{
// A registered module: the handler sends its popup to the rig's host; no worker thread is
// needed for it.
struct RegisteredModule
{
    RegisteredModule()
    {
        quorlin_fuzz::QuietLog();
        quorlin_fuzz::Check(module.Register("", quorlin_fuzz::RigHostContext, &host, nullptr) ==
                                PRESENTATION_OK,
                            "Register failed");
    }
    quorlin_fuzz::RigHost host;
    CVpnQuorlin module;
};

// The API's text is UTF-16: valid UTF-8 input is taken as such, anything else byte by byte
// as code points below 256, so that every input reaches the parser.
std::wstring WideOf(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (std::optional<std::wstring> wide = wendral::Utf8ToWide(bytes))
        return *wide;
    return std::wstring(data, data + size);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static RegisteredModule* registered = new RegisteredModule();
    registered->module.HandleNoticeCB(WideOf(data, size), 5, false);
    return 0;
}
