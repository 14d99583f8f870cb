// Sensitive-text protection: the contract's Encrypt and Decrypt and the module's own
// helpers for sensitive notices and submitted passwords. The protected form is the hex
// text of what CDataCrypt produces; clear text lives only in self-wiping strings and in
// buffers that are wiped before they are released.
#include "vpn/Quorlin/Quorlin.h"

#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationBuffer.h"
#include "platform/datacrypt/CDataCrypt.h"
#include "platform/runtime/CAppLog.h"
#include "platform/runtime/CBinHex.h"
#include "platform/runtime/SecureString.h"
#include "platform/runtime/TextConv.h"

#include <atomic>
#include <string_view>
#include <vector>

namespace
{
// A byte buffer that is wiped when it goes, whatever path leaves the function.
template <typename T> class WipedBuffer
{
public:
    explicit WipedBuffer(std::size_t count) : m_data(count) {}
    ~WipedBuffer() { SecureWipe(m_data.data(), m_data.size() * sizeof(T)); }
    WipedBuffer(const WipedBuffer&) = delete;
    WipedBuffer& operator=(const WipedBuffer&) = delete;
    T* data() { return m_data.empty() ? nullptr : m_data.data(); }
    std::size_t size() const { return m_data.size(); }

private:
    std::vector<T> m_data;
};

// The length of `text`, never looking beyond `limit` characters: the host's length may
// be larger than its text.
std::uint32_t BoundedLength(const char* text, std::uint32_t limit)
{
    std::uint32_t n = 0;
    while (n < limit && text[n] != '\0')
        ++n;
    return n;
}

// Logs the failed call `operation` inside `function`; gives `result`.
template <typename Code>
std::int32_t Failed(const char* function, const char* operation, Code rc, std::int32_t result)
{
    WENDRAL_LOG_RC(LOG_ERROR, function, QUORLIN_SOURCE, operation, static_cast<std::uint32_t>(rc));
    return result;
}

// The data protection that Start made ready, or null (logged as `function`'s `complaint`).
CDataCrypt* InUse(const std::atomic<CDataCrypt*>& inUse, const char* function,
                  const char* complaint)
{
    CDataCrypt* const dataCrypt = inUse.load(std::memory_order_acquire);
    if (!dataCrypt)
        WENDRAL_LOG(LOG_ERROR, function, QUORLIN_SOURCE, "%s", complaint);
    return dataCrypt;
}
} // namespace

std::int32_t CVpnQuorlin::Encrypt(const char* clearText, std::uint32_t /*length*/, char* buffer,
                                  std::uint32_t* size)
{
    if (!clearText || !size)
        return PRESENTATION_NULL_POINTER;
    CDataCrypt* const dataCrypt = InUse(m_dataCryptInUse, "CVpnQuorlin::Encrypt",
                                        "Unexpected Encrypt call when DataCrypt is NULL");
    if (!dataCrypt)
        return PRESENTATION_MISSING_ARGUMENT;

    std::uint32_t encryptedSize = 0;
    std::uint32_t rc = dataCrypt->EncryptString(clearText, nullptr, encryptedSize);
    if (rc != CDATACRYPT_BUFFER_TOO_SMALL)
        return Failed("CVpnQuorlin::Encrypt", "CDataCrypt::EncryptString", rc,
                      PRESENTATION_WRONG_STATE);
    WipedBuffer<unsigned char> bytes(encryptedSize);
    rc = dataCrypt->EncryptString(clearText, bytes.data(), encryptedSize);
    if (rc != 0)
        return Failed("CVpnQuorlin::Encrypt", "CDataCrypt::EncryptString", rc,
                      PRESENTATION_WRONG_STATE);

    std::uint32_t hexSize = 0;
    rc = CBinHex::bin2hex(bytes.data(), encryptedSize, nullptr, hexSize);
    if (rc != 0)
        return Failed("CVpnQuorlin::Encrypt", "CBinHex::bin2hex", rc, PRESENTATION_WRONG_STATE);
    if (const std::int32_t fits = PresentationBufferFits(buffer, size, hexSize);
        fits != PRESENTATION_OK)
        return fits;
    rc = CBinHex::bin2hex(bytes.data(), encryptedSize, buffer, hexSize);
    if (rc != 0)
        return Failed("CVpnQuorlin::Encrypt", "CBinHex::bin2hex", rc, PRESENTATION_WRONG_STATE);
    return PRESENTATION_OK;
}

std::int32_t CVpnQuorlin::Decrypt(const char* hexText, std::uint32_t length, char* buffer,
                                  std::uint32_t* size)
{
    if (!size)
        return PRESENTATION_NULL_POINTER;
    // The output is emptied first, so that no failure leaves an earlier text in it.
    if (!buffer)
        *size = 0;
    else if (*size > 0)
        buffer[0] = '\0';
    if (!hexText)
        return PRESENTATION_NULL_POINTER;
    CDataCrypt* const dataCrypt = InUse(m_dataCryptInUse, "CVpnQuorlin::Decrypt",
                                        "Unexpected Decrypt call when DataCrypt is NULL.");
    if (!dataCrypt)
        return PRESENTATION_MISSING_ARGUMENT;

    // An odd last digit is ignored.
    const std::uint32_t byteCount = BoundedLength(hexText, length) / 2;
    WipedBuffer<unsigned char> bytes(byteCount);
    std::uint32_t decoded = byteCount;
    std::uint32_t rc = CBinHex::hex2bin(hexText, 2 * byteCount, bytes.data(), decoded);
    if (rc != 0)
        return Failed("CVpnQuorlin::Decrypt", "CBinHex::hex2bin", rc, PRESENTATION_WRONG_STATE);

    std::uint32_t clearSize = 0;
    rc = dataCrypt->DecryptString(bytes.data(), byteCount, static_cast<wchar_t*>(nullptr),
                                  clearSize);
    if (rc != CDATACRYPT_BUFFER_TOO_SMALL)
        return Failed("CVpnQuorlin::Decrypt", "CDataCrypt::DecryptString", rc,
                      PRESENTATION_WRONG_STATE);
    if (const std::int32_t fits = PresentationBufferFits(buffer, size, clearSize);
        fits != PRESENTATION_OK)
        return fits;
    std::uint32_t written = clearSize;
    rc = dataCrypt->DecryptString(bytes.data(), byteCount, buffer, written);
    if (rc != 0)
    {
        buffer[0] = '\0';
        WENDRAL_LOG_RC(LOG_ERROR, "CVpnQuorlin::Decrypt", QUORLIN_SOURCE,
                       "CDataCrypt::DecryptString", rc);
        return PRESENTATION_WRONG_STATE;
    }
    return PRESENTATION_OK;
}

std::int32_t CVpnQuorlin::encryptString(const std::wstring& clear, std::string& protectedOut)
{
    SecureString utf8;
    // A text that does not convert reaches Encrypt as a null text, which it refuses.
    const bool converted = wendral::WideToUtf8(clear, utf8);
    return encryptString(converted ? &utf8 : nullptr, protectedOut);
}

std::int32_t CVpnQuorlin::encryptString(const SecureString* clear, std::string& protectedOut)
{
    protectedOut.clear();
    const char* text = clear != nullptr ? clear->c_str() : nullptr;
    const std::uint32_t length = clear != nullptr ? static_cast<std::uint32_t>(clear->size()) : 0;

    std::uint32_t size = 0;
    std::int32_t rc = Encrypt(text, length, nullptr, &size);
    if (rc != PRESENTATION_BUFFER_TOO_SMALL)
        return Failed("CVpnQuorlin::encryptString", "CVpnQuorlin::Encrypt", rc, rc);
    std::vector<char> hex(size);
    rc = Encrypt(text, length, hex.data(), &size);
    if (rc != PRESENTATION_OK)
        return Failed("CVpnQuorlin::encryptString", "CVpnQuorlin::Encrypt", rc, rc);
    protectedOut.assign(hex.data(), BoundedLength(hex.data(), size));
    return PRESENTATION_OK;
}

std::int32_t CVpnQuorlin::decryptString(SecureWString& text)
{
    SecureString hex;
    const char* protectedText = wendral::WideToUtf8(text.view(), hex) ? hex.c_str() : nullptr;
    const std::uint32_t length = static_cast<std::uint32_t>(text.size());

    std::uint32_t size = 0;
    std::int32_t rc = Decrypt(protectedText, length, nullptr, &size);
    if (rc != PRESENTATION_BUFFER_TOO_SMALL)
        return Failed("CVpnQuorlin::decryptString", "CVpnQuorlin::Decrypt", rc, rc);
    WipedBuffer<char> clear(size);
    rc = Decrypt(protectedText, length, clear.data(), &size);
    if (rc != PRESENTATION_OK)
        return Failed("CVpnQuorlin::decryptString", "CVpnQuorlin::Decrypt", rc, rc);
    // Straight into a self-wiping wide string: no other copy of the clear text is made.
    SecureWString wide;
    const std::string_view clearView(clear.data(), BoundedLength(clear.data(), size));
    if (!wendral::Utf8ToWide(clearView, wide))
    {
        WENDRAL_LOG_RC(LOG_ERROR, "CVpnQuorlin::decryptString", QUORLIN_SOURCE,
                       "CVpnQuorlin::Decrypt",
                       static_cast<std::uint32_t>(PRESENTATION_WRONG_STATE));
        return PRESENTATION_WRONG_STATE;
    }
    text = std::move(wide);
    return PRESENTATION_OK;
}

void CVpnQuorlin::loadDataCrypt()
{
    // The key is one per process: an object once made serves every later Start, and
    // Encrypt and Decrypt on other threads never see it replaced or freed before the
    // module goes. Only a failed creation is tried again.
    if (m_dataCrypt)
        return;
    std::uint32_t rc = 0;
    auto dataCrypt = std::make_unique<CDataCrypt>(rc);
    if (rc != 0)
    {
        // Encrypt and Decrypt answer -6 from now on; Start goes on.
        WENDRAL_LOG_RC(LOG_ERROR, "CVpnQuorlin::loadDataCrypt", QUORLIN_SOURCE,
                       "CDataCrypt::CDataCrypt", rc);
        return;
    }
    m_dataCrypt = std::move(dataCrypt);
    m_dataCryptInUse.store(m_dataCrypt.get(), std::memory_order_release);
}
