// The transcript writer; see Transcript.h.
#include "tools/quorlin-host/Transcript.h"

// Turns JSON records into text lines and passes them, under one mutex, to the optional stream and
// sink. Write formats and counts a record, then either emits it or, when another thread has a call
// open, queues it in m_held. EndCall emits the call's result, then drains that queue in arrival
// order. The counters share the mutex, so the getters lock too.
CTranscript::CTranscript(std::ostream* out, ITranscriptSink* sink) : m_out(out), m_sink(sink) {}

std::string CTranscript::Line(const Json& record)
{
    // Indent -1 keeps the dump on one line, and newlines inside strings come out escaped, so a
    // record cannot split in two.
    return record.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string CTranscript::Excerpt(const std::string& text, std::size_t most)
{
    if (text.size() <= most)
        return text;
    // text[cut] is the first byte dropped; while it continues a character, the cut moves back.
    // With most 4, "abcé" (5 bytes) gives "abc... (5 bytes)".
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

const std::string* CTranscript::Document(const Json& record, bool& notice)
{
    notice = false;
    if (!record.is_object())
        return nullptr;
    const auto n = record.find("notice");
    if (n != record.end() && n->is_string())
    {
        notice = true;
        return &n->get_ref<const std::string&>();
    }
    const auto result = record.find("result");
    if (result == record.end() || !result->is_object())
        return nullptr;
    const auto event = result->find("event");
    return event != result->end() && event->is_string() ? &event->get_ref<const std::string&>()
                                                        : nullptr;
}

void CTranscript::Emit(const Json& record, const std::string& line)
{
    if (m_out)
    {
        *m_out << line << '\n';
        m_out->flush();
    }
    if (m_sink)
        m_sink->OnRecord(record, line);
}

namespace
{
// The text of an error record; "" for any other record.
std::string ErrorText(const Json& record)
{
    // The const operator[] needs the key to exist; Count checks that first.
    const Json& e = record["error"];
    return e.is_string() ? e.get<std::string>() : CTranscript::Line(e);
}
} // namespace

void CTranscript::Count(const Json& record)
{
    ++m_count;
    if (record.is_object() && record.contains("error"))
    {
        ++m_errors;
        m_lastError = ErrorText(record);
    }
}

void CTranscript::Write(const Json& record)
{
    // Formatted before locking, so a large record does not keep other writers waiting.
    std::string line = Line(record);
    std::lock_guard<std::mutex> lock(m_mutex);
    Count(record);
    if (m_inCall && std::this_thread::get_id() != m_callThread)
        m_held.push_back(Held{m_sink ? record : Json(), std::move(line)}); // the value for the sink
    else
        Emit(record, line);
}

void CTranscript::BeginCall()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inCall = true;
    m_callThread = std::this_thread::get_id();
}

void CTranscript::EndCall(const Json& result)
{
    const std::string line = result.is_null() ? std::string() : Line(result);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!result.is_null())
    {
        // Counted after the held records, so an error here becomes LastError even though their
        // lines follow it.
        Count(result);
        Emit(result, line);
    }
    for (const Held& held : m_held)
        Emit(held.record, held.line);
    m_held.clear();
    // Cleared under the same lock as the drain, so no other thread's record can overtake the held
    // ones.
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
