// Checked reading of a scenario step's fields; see StepFields.h.
#include "platform/vpnapi/StepFields.h"

#include "platform/runtime/TextConv.h"

#include <limits>
#include <utility>

CStepFields::CStepFields(const Json& object, std::string what)
    : m_object(object), m_what(std::move(what))
{
    if (!object.is_object())
        throw StepError(m_what + " must be a JSON object");
}

const Json* CStepFields::Get(const char* key)
{
    m_used.insert(key);
    auto it = m_object.find(key);
    return it == m_object.end() ? nullptr : &*it;
}

std::string CStepFields::Text(const char* key, const std::string& fallback)
{
    const Json* v = Get(key);
    if (!v)
        return fallback;
    return TextOf(*v, key);
}

std::wstring CStepFields::Wide(const char* key, const std::string& fallback)
{
    return WideOf(Text(key, fallback), key);
}

std::int64_t CStepFields::Int(const char* key, std::int64_t fallback, std::int64_t low,
                              std::int64_t high)
{
    const Json* v = Get(key);
    if (!v)
        return fallback;
    if (!v->is_number_integer())
        throw StepError(Where(key) + " must be a whole number");
    std::int64_t n = 0;
    if (v->is_number_unsigned())
    {
        const std::uint64_t u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw StepError(Where(key) + " is out of range");
        n = static_cast<std::int64_t>(u);
    }
    else
        n = v->get<std::int64_t>();
    if (n < low || n > high)
        throw StepError(Where(key) + " is out of range");
    return n;
}

int CStepFields::Int32(const char* key, int fallback)
{
    return static_cast<int>(Int(key, fallback, std::numeric_limits<std::int32_t>::min(),
                                std::numeric_limits<std::int32_t>::max()));
}

std::uint32_t CStepFields::Uint32(const char* key, std::uint32_t fallback)
{
    return static_cast<std::uint32_t>(
        Int(key, fallback, 0, std::numeric_limits<std::uint32_t>::max()));
}

std::uint16_t CStepFields::Uint16(const char* key)
{
    return static_cast<std::uint16_t>(Int(key, 0, 0, 0xFFFF));
}

bool CStepFields::Bool(const char* key, bool fallback)
{
    const Json* v = Get(key);
    if (!v)
        return fallback;
    if (!v->is_boolean())
        throw StepError(Where(key) + " must be true or false");
    return v->get<bool>();
}

std::vector<std::wstring> CStepFields::WideList(const char* key)
{
    std::vector<std::wstring> out;
    const Json* v = Get(key);
    if (!v)
        return out;
    if (!v->is_array())
        throw StepError(Where(key) + " must be a list of texts");
    for (const Json& item : *v)
        out.push_back(WideOf(TextOf(item, key), key));
    return out;
}

void CStepFields::Done() const
{
    for (auto it = m_object.begin(); it != m_object.end(); ++it)
        if (m_used.count(it.key()) == 0)
            throw StepError(m_what + " has no field \"" + it.key() + "\"");
}

std::string CStepFields::Where(const char* key) const
{
    return m_what + " field \"" + key + "\"";
}

std::string CStepFields::TextOf(const Json& v, const char* key) const
{
    if (!v.is_string())
        throw StepError(Where(key) + " must be a text");
    return v.get<std::string>();
}

std::wstring CStepFields::WideOf(const std::string& text, const char* key) const
{
    std::optional<std::wstring> wide = wendral::Utf8ToWide(text);
    if (!wide)
        throw StepError(Where(key) + " is not valid UTF-8");
    return *wide;
}
