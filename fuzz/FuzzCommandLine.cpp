// Fuzz target: the command line that the host hands over at Register, on a new module for
// every input, followed by the rest of the registration's lifecycle.
//
// Findings: a crash or sanitizer report, a Register or Unregister answer other than the
// contract's, or a command-line value that is not taken from the line.
#include "fuzz/FuzzRig.h"
#include "platform/runtime/TextConv.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace
{
// A value of "-connect" or "-connectparam" is "true" or a word of the line.
bool FromTheLine(const std::wstring& value, const std::optional<std::wstring>& line)
{
    if (value.empty() || value == L"true")
        return true;
    return line && line->find(value) != std::wstring::npos &&
           value.find(L' ') == std::wstring::npos;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (quorlin_fuzz::QuietLog(), true);
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::wstring> line = wendral::Utf8ToWide(text.c_str());

    quorlin_fuzz::RigHost host;
    CVpnQuorlin module;
    quorlin_fuzz::Check(module.Register(text.c_str(), quorlin_fuzz::RigHostContext, &host,
                                        nullptr) == PRESENTATION_OK,
                        "Register refused a command line");
    const std::wstring connect = module.PendingConnectHost();
    const std::wstring param = module.ConnectParam();
    quorlin_fuzz::Check(FromTheLine(connect, line), "the connect host is not from the line");
    quorlin_fuzz::Check(FromTheLine(param, line), "the connect parameter is not from the line");
    if (!line || line->find(L"-connect") == std::wstring::npos)
        quorlin_fuzz::Check(connect.empty() && param.empty(), "a value without its flag");
    if (!connect.empty())
        quorlin_fuzz::Check(!module.AutoLaunched(), "-connect left the auto-launch flag set");
    if (!line || line->find(L"-sbl") == std::wstring::npos)
        quorlin_fuzz::Check(!module.StartBeforeLogon(), "start before logon without its flag");

    quorlin_fuzz::Check(module.Register("", 0, &host, nullptr) == PRESENTATION_ALREADY_REGISTERED,
                        "a second Register was not refused with -9");
    quorlin_fuzz::Check(module.Unregister() == PRESENTATION_OK, "Unregister failed");
    quorlin_fuzz::Check(module.Unregister() == PRESENTATION_WRONG_STATE,
                        "a second Unregister was not refused with -10");
    return 0;
}
