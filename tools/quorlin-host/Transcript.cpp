// The transcript writer; see Transcript.h.
#include "tools/quorlin-host/Transcript.h"

CTranscript::CTranscript(std::ostream* out) : m_out(out) {}

std::string CTranscript::Line(const Json& record)
{
    return record.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string CTranscript::Excerpt(const std::string& text, std::size_t most)
{
    if (text.size() <= most)
        return text;
    std::size_t cut = most;
    // Not inside a character: continuation bytes are 10xxxxxx.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut) + "... (" + std::to_string(text.size()) + " bytes)";
}

Json CTranscript::Record(const char* kind, Json value)
{
    Json r = Json::object();
    r[kind] = std::move(value);
    return r;
}

Json CTranscript::Result(const char* step)
{
    Json r = Json::object();
    r["step"] = step;
    return r;
}

void CTranscript::Emit(const std::string& line)
{
    if (!m_out)
        return;
    *m_out << line << '\n';
    m_out->flush();
}

namespace
{
// The text of an error record; "" for any other record.
std::string ErrorText(const Json& record)
{
    if (!record.is_object() || !record.contains("error"))
        return std::string();
    const Json& e = record["error"];
    return e.is_string() ? e.get<std::string>() : CTranscript::Line(e);
}
} // namespace

void CTranscript::Write(const Json& record)
{
    const bool isError = record.is_object() && record.contains("error");
    const std::string error = ErrorText(record);
    const std::string line = Line(record);
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_count;
    if (isError)
    {
        ++m_errors;
        m_lastError = error;
    }
    if (m_inCall && std::this_thread::get_id() != m_callThread)
        m_held.push_back(line);
    else
        Emit(line);
}

void CTranscript::BeginCall()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inCall = true;
    m_callThread = std::this_thread::get_id();
}

void CTranscript::EndCall(const Json& result)
{
    const bool isError = result.is_object() && result.contains("error");
    const std::string error = ErrorText(result);
    const std::string line = result.is_null() ? std::string() : Line(result);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!result.is_null())
    {
        ++m_count;
        if (isError)
        {
            ++m_errors;
            m_lastError = error;
        }
        Emit(line);
    }
    for (const std::string& held : m_held)
        Emit(held);
    m_held.clear();
    m_inCall = false;
}

std::uint64_t CTranscript::Count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}

std::uint64_t CTranscript::Errors() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_errors;
}

std::string CTranscript::LastError() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastError;
}
