// Fuzz target: Decrypt's protected text and length as a host passes them, and the round
// trip through Encrypt. Every output buffer is allocated at exactly the size the call is
// told, so that a write beyond it is a sanitizer report.
//
// Input: byte 0 chooses the mode, bytes 1-4 the length argument (little endian), bytes 5-6
// the output size (0xFFFF: no buffer), the rest is the text.
// - Mode bit 0 clear: the text is given to Decrypt as it is.
// - Mode bit 0 set: the text is clear text, protected with Encrypt first; bits 1 and 2 then
//   damage the protected form (cut it short, change one digit), bit 3 passes the length
//   argument instead of the protected form's length.
//
// Findings: a crash or sanitizer report, an answer outside the buffer protocol, an output
// without its NUL, a damaged protected text that decrypts, or a round trip that does not
// give the clear text back.
#include "fuzz/FuzzRig.h"
#include "vpn/Quorlin/QuorlinTestAccess.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace
{
struct ProtectingModule
{
    ProtectingModule()
    {
        quorlin_fuzz::QuietLog();
        // Encrypt and Decrypt need only the data-protection object, which Start would load.
        CVpnQuorlinTestAccess::loadDataCrypt(module);
    }
    CVpnQuorlin module;
};

class Reader
{
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint32_t Bytes(int count)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= static_cast<std::uint32_t>(m_pos < m_size ? m_data[m_pos++] : 0) << (8 * i);
        return value;
    }
    std::string Rest() const
    {
        return m_pos < m_size
                   ? std::string(reinterpret_cast<const char*>(m_data + m_pos), m_size - m_pos)
                   : std::string();
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// No output buffer (the input's output size 0xFFFF).
constexpr std::uint32_t kNoBuffer = 0xFFFFFFFFu;

// One Decrypt call with a buffer of exactly `bufferSize` bytes (none for kNoBuffer). Checks
// the buffer protocol and returns the code; `clear` receives the text on success and
// `reported` the size the call left.
std::int32_t DecryptOnce(CVpnQuorlin& module, const std::string& hex, std::uint32_t length,
                         std::uint32_t bufferSize, std::string& clear,
                         std::uint32_t* reported = nullptr)
{
    std::unique_ptr<char[]> buffer;
    if (bufferSize != kNoBuffer)
        buffer.reset(new char[bufferSize > 0 ? bufferSize : 1]);
    std::uint32_t size = bufferSize == kNoBuffer ? 1234u : bufferSize;
    const std::int32_t rc = module.Decrypt(hex.c_str(), length, buffer.get(), &size);
    if (reported)
        *reported = size;
    quorlin_fuzz::Check(rc == PRESENTATION_OK || rc == PRESENTATION_BUFFER_TOO_SMALL ||
                            rc == PRESENTATION_WRONG_STATE,
                        "Decrypt answered a code outside its set");
    if (!buffer)
    {
        quorlin_fuzz::Check(rc != PRESENTATION_OK, "Decrypt without a buffer succeeded");
        if (rc == PRESENTATION_WRONG_STATE)
            quorlin_fuzz::Check(size == 0, "a failed Decrypt left a size");
        return rc;
    }
    if (rc == PRESENTATION_BUFFER_TOO_SMALL)
    {
        quorlin_fuzz::Check(size > bufferSize, "-3 with a size that would have fitted");
        return rc;
    }
    quorlin_fuzz::Check(size == bufferSize, "Decrypt changed the size of a buffer it used");
    if (bufferSize > 0)
    {
        quorlin_fuzz::Check(std::memchr(buffer.get(), '\0', bufferSize) != nullptr,
                            "Decrypt left its output without a NUL");
        if (rc == PRESENTATION_OK)
            clear.assign(buffer.get());
        else
            quorlin_fuzz::Check(buffer[0] == '\0', "a failed Decrypt left text in the buffer");
    }
    else
    {
        quorlin_fuzz::Check(rc != PRESENTATION_OK, "Decrypt into an empty buffer succeeded");
    }
    return rc;
}

std::string Protect(CVpnQuorlin& module, const std::string& clear)
{
    std::uint32_t size = 0;
    std::int32_t rc = module.Encrypt(clear.c_str(), 0, nullptr, &size);
    quorlin_fuzz::Check(rc == PRESENTATION_BUFFER_TOO_SMALL && size > 0,
                        "Encrypt's size query failed");
    std::unique_ptr<char[]> buffer(new char[size]);
    std::uint32_t given = size;
    rc = module.Encrypt(clear.c_str(), 0, buffer.get(), &given);
    quorlin_fuzz::Check(rc == PRESENTATION_OK && given == size, "Encrypt failed");
    quorlin_fuzz::Check(std::memchr(buffer.get(), '\0', size) != nullptr,
                        "Encrypt left its output without a NUL");
    const std::string hex(buffer.get());
    quorlin_fuzz::Check(!hex.empty() && hex.size() % 2 == 0 &&
                            hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos,
                        "Encrypt wrote something other than hex digits");
    return hex;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ProtectingModule* protecting = new ProtectingModule();
    CVpnQuorlin& module = protecting->module;
    Reader reader(data, size);
    const std::uint32_t mode = reader.Bytes(1);
    const std::uint32_t length = reader.Bytes(4);
    std::uint32_t bufferSize = reader.Bytes(2);
    if (bufferSize == 0xFFFF)
        bufferSize = kNoBuffer;
    const std::string rest = reader.Rest();
    std::string clear;

    if ((mode & 1) == 0)
    {
        DecryptOnce(module, rest, length, bufferSize, clear);
        return 0;
    }

    // Clear text as a host passes it: up to its first NUL.
    const std::string text(rest.c_str());
    std::string hex = Protect(module, text);
    bool damaged = false;
    if ((mode & 2) != 0)
    {
        hex.resize(length % hex.size());
        damaged = true;
    }
    if ((mode & 4) != 0 && !hex.empty())
    {
        char& digit = hex[length % hex.size()];
        digit = digit == '0' ? '1' : '0';
        damaged = true;
    }
    const std::uint32_t passed = (mode & 8) != 0 ? length : static_cast<std::uint32_t>(hex.size());

    // The size query decrypts: it passes only for an authentic text.
    std::uint32_t needed = 0;
    const bool authentic = DecryptOnce(module, hex, passed, kNoBuffer, clear, &needed) ==
                           PRESENTATION_BUFFER_TOO_SMALL;
    if (damaged || passed < hex.size())
    {
        quorlin_fuzz::Check(!authentic, "a damaged protected text was accepted");
        DecryptOnce(module, hex, passed, bufferSize, clear);
        return 0;
    }
    quorlin_fuzz::Check(authentic && needed > text.size(), "an intact protected text was refused");
    // The fuzzer's buffer size, then the needed size, which must give the text back.
    DecryptOnce(module, hex, passed, bufferSize, clear);
    clear.clear();
    quorlin_fuzz::Check(DecryptOnce(module, hex, passed, needed, clear) == PRESENTATION_OK,
                        "Decrypt with the size it asked for failed");
    quorlin_fuzz::Check(clear == text, "the round trip changed the text");
    return 0;
}
