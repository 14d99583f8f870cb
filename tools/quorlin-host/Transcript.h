// CTranscript: the one writer of the run's transcript, JSON Lines on an output stream, one
// record per observation. Notices, stop completions, API records and log records arrive
// on the plug-in's threads; step results on the host thread. All go through here, so the
// lines come out whole and in one order.
//
// While a contract call runs on the host thread (BeginCall .. EndCall), records of that
// thread are written as they come (the setup notice during Start, the records of Register)
// and records of other threads are held back and written after the call's result. The
// plug-in's worker thread may react to a call before the call has returned; holding its
// records makes the transcript the same on every run: the call's own records, its result,
// then what the worker did.
//
// A record goes out once, as one line on the stream and, with the line, as the value it
// was made from to the sink (a host that shows the records keeps them as values rather
// than reading its own lines back).
//
// Threads: Write from any thread; BeginCall and EndCall from the host thread, not nested.
// The writer's lock is held only while a line is written and handed to the sink: never
// while the plug-in or the host's runner is called, so writing from inside a plug-in
// callback (with the plug-in's lock held) cannot deadlock.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using Json = nlohmann::ordered_json;

// Receives every record of a transcript in the transcript's order, as the value and as
// its line. Called with the transcript's lock held, on the thread that wrote the record or
// (for a record held back during a call) on the host thread at the call's end; it must not
// write to the transcript. Not owned by the transcript; outlives it.
class ITranscriptSink
{
public:
    virtual void OnRecord(const Json& record, const std::string& line) = 0;

protected:
    ~ITranscriptSink() = default;
};

class CTranscript
{
public:
    // `out` null: no line is written, records are only counted (and given to `sink`).
    // Neither is owned; both outlive the transcript.
    explicit CTranscript(std::ostream* out, ITranscriptSink* sink = nullptr);
    CTranscript(const CTranscript&) = delete;
    CTranscript& operator=(const CTranscript&) = delete;

    void Write(const Json& record);
    void BeginCall();
    // Writes `result` (unless it is null) and then the records held back during the call.
    void EndCall(const Json& result);

    // Records seen so far, held ones included.
    std::uint64_t Count() const;
    // Records of the kind "error" seen so far, and the text of the last one.
    std::uint64_t Errors() const;
    std::string LastError() const;

    // The text form of a record: one line, UTF-8; invalid UTF-8 is replaced, never thrown.
    static std::string Line(const Json& record);
    // The start of `text` for a message that quotes it (outside input can be megabytes):
    // at most `most` bytes, cut at a character boundary, followed by "..." and the whole
    // length when it was cut.
    static std::string Excerpt(const std::string& text, std::size_t most = kExcerpt);
    static constexpr std::size_t kExcerpt = 80;
    // A record of this kind: {kind: value}.
    static Json Record(const char* kind, Json value);
    // The start of a step's result record's value: {"step": step}.
    static Json Result(const char* step);
    // The document a record carries: the text of a notice received ({"notice": text}, with
    // `notice` set) or of the event a step sent ({"result": {..., "event": text}}); null for
    // any other record. Points into `record`.
    static const std::string* Document(const Json& record, bool& notice);

private:
    struct Held
    {
        Json record; // null without a sink
        std::string line;
    };
    void Count(const Json& record); // lock held
    void Emit(const Json& record, const std::string& line);

    std::ostream* m_out;
    ITranscriptSink* m_sink;
    mutable std::mutex m_mutex;
    bool m_inCall = false;
    std::thread::id m_callThread;
    std::vector<Held> m_held;
    std::uint64_t m_count = 0;
    std::uint64_t m_errors = 0;
    std::string m_lastError;
};
