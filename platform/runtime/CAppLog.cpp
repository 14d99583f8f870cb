// The process-wide logger. One dispatch mutex serialises records, so that sinks see one
// record at a time and RemoveSink can wait for a running sink simply by taking it.
#include "platform/runtime/CAppLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
struct SinkEntry
{
    int id = 0;
    CAppLog::Sink sink;
    bool removed = false; // set under the dispatch mutex
};

struct LogState
{
    LogState()
    {
        const char* verbose = std::getenv("WENDRAL_LOG_VERBOSE");
        m_verbose = verbose && std::strcmp(verbose, "1") == 0;
        const char* path = std::getenv("WENDRAL_LOG");
        if (path && *path)
            m_file = std::fopen(path, "a");
    }

    // Held while a record is written and while the sink list changes.
    std::mutex m_dispatch;
    std::vector<std::shared_ptr<SinkEntry>> m_sinks;
    int m_nextId = 1;
    std::FILE* m_file = nullptr; // closed by the process's exit
    std::string m_component;     // guarded by m_dispatch
    std::atomic<bool> m_stderr{true};
    std::atomic<bool> m_verbose{false};
};

// Created on first use and never destroyed: libraries log from their own static
// destructors, which may run after this library's statics would have gone.
LogState& State()
{
    static LogState* state = new LogState();
    return *state;
}

// True on a thread that is inside a dispatch: a sink that logs or changes the sink list
// must not wait for the dispatch mutex that its own thread holds.
thread_local bool t_dispatching = false;

struct DispatchMark
{
    DispatchMark() { t_dispatching = true; }
    ~DispatchMark() { t_dispatching = false; }
    DispatchMark(const DispatchMark&) = delete;
    DispatchMark& operator=(const DispatchMark&) = delete;
};

WENDRAL_PRINTF(1, 0) std::string FormatV(const char* format, va_list args)
{
    std::string text;
    if (!format)
        return text;
    char small[256];
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0)
        return text;
    if (static_cast<std::size_t>(needed) < sizeof small)
    {
        text.assign(small, static_cast<std::size_t>(needed));
        return text;
    }
    std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
    va_copy(copy, args);
    std::vsnprintf(buffer.data(), buffer.size(), format, copy);
    va_end(copy);
    text.assign(buffer.data(), static_cast<std::size_t>(needed));
    return text;
}

void WriteLine(std::FILE* stream, const std::string& component, const LogRecord& record)
{
    // One fputs per record, so that lines of different processes do not interleave.
    std::string line;
    line.reserve(record.message.size() + record.function.size() + record.source.size() + 48);
    line += record.importance;
    line += record.verbose ? "v " : " ";
    if (!component.empty())
    {
        line += '[';
        line += component;
        line += "] ";
    }
    line += record.function;
    line += " (";
    line += record.source;
    line += ':';
    line += std::to_string(record.line);
    line += "): ";
    // One record, one line: line breaks inside a message (outside text may carry them)
    // are written escaped, so that no text can fake a record of its own.
    for (const char c : record.message)
    {
        if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else
            line += c;
    }
    line += '\n';
    std::fputs(line.c_str(), stream);
    std::fflush(stream);
}

void Dispatch(LogRecord&& record)
{
    if (t_dispatching)
        return; // a sink that logs would deadlock; such records are dropped
    LogState& state = State();
    std::lock_guard<std::mutex> guard(state.m_dispatch);
    DispatchMark mark;
    try
    {
        if (state.m_stderr.load())
            WriteLine(stderr, state.m_component, record);
        if (state.m_file)
            WriteLine(state.m_file, state.m_component, record);
        // A copy: a sink may add or remove sinks while it runs. It is destroyed while the
        // mark is still set, so a sink whose last reference it held may log as it goes.
        const std::vector<std::shared_ptr<SinkEntry>> sinks = state.m_sinks;
        for (const auto& entry : sinks)
        {
            if (!entry->removed)
                entry->sink(record);
        }
    }
    catch (...)
    {
        // A failing sink or a full memory must not take the logging thread down.
    }
}

LogRecord MakeRecord(const char* function, const char* source, int line, char importance)
{
    LogRecord record;
    record.function = function ? function : "";
    record.source = source ? source : "";
    record.line = line;
    record.importance = importance;
    return record;
}

// Runs `change` on the sink list under the dispatch mutex, or directly when this thread
// already holds it (a sink that changes the list).
template <typename F> void ChangeSinks(F&& change)
{
    LogState& state = State();
    if (t_dispatching)
    {
        change(state);
        return;
    }
    std::lock_guard<std::mutex> guard(state.m_dispatch);
    change(state);
}
} // namespace

CAppLog::CAppLog(const char* component) noexcept
{
    // Constructed while a library loads, where nothing may be thrown: without memory the
    // records go out without the component's name.
    try
    {
        ChangeSinks(
            [component](LogState& state)
            {
                if (state.m_component.empty() && component)
                    state.m_component = component;
            });
    }
    catch (...)
    {
    }
}

CAppLog::~CAppLog() = default;

void CAppLog::LogDebugMessage(const char* function, const char* source, int line, char importance,
                              const char* format, ...) noexcept
{
    if (!format)
        return;
    va_list args;
    va_start(args, format);
    try
    {
        LogRecord record = MakeRecord(function, source, line, importance);
        record.message = FormatV(format, args);
        Dispatch(std::move(record));
    }
    catch (...)
    {
        // No memory for the record: it is dropped, and the caller goes on.
    }
    va_end(args);
}

void CAppLog::LogReturnCode(const char* function, const char* source, int line, char importance,
                            const char* operation, std::uint32_t code, const char* format,
                            ...) noexcept
{
    va_list args;
    va_start(args, format);
    try
    {
        LogRecord record = MakeRecord(function, source, line, importance);
        char head[32];
        std::snprintf(head, sizeof head, " failed with code 0x%08X", static_cast<unsigned>(code));
        record.message = operation ? operation : "";
        record.message += head;
        if (format)
        {
            record.message += ": ";
            record.message += FormatV(format, args);
        }
        Dispatch(std::move(record));
    }
    catch (...)
    {
        // Dropped, as above.
    }
    va_end(args);
}

std::string CAppLog::IsLogVerboseMessage(int /*component*/, int /*level*/) noexcept
{
    // One switch for every component and level: the stand-in has no finer settings.
    // Short enough for the string's own storage: no allocation. The logger's state is made
    // on first use; without memory for it verbose logging counts as off.
    try
    {
        return State().m_verbose.load() ? std::string("verbose") : std::string();
    }
    catch (...)
    {
        return std::string();
    }
}

void CAppLog::LogVerboseMessage(const char* function, const char* file, int line, char importance,
                                const std::string& verboseTag, int /*level*/, const char* format,
                                ...) noexcept
{
    if (!format || verboseTag.empty())
        return;
    va_list args;
    va_start(args, format);
    try
    {
        LogRecord record = MakeRecord(function, file, line, importance);
        record.verbose = true;
        record.message = FormatV(format, args);
        Dispatch(std::move(record));
    }
    catch (...)
    {
        // Dropped, as above.
    }
    va_end(args);
}

int CAppLog::AddSink(Sink sink)
{
    int id = 0;
    if (!sink)
        return id;
    auto entry = std::make_shared<SinkEntry>();
    entry->sink = std::move(sink);
    ChangeSinks(
        [&](LogState& state)
        {
            id = state.m_nextId++;
            entry->id = id;
            state.m_sinks.push_back(entry);
        });
    return id;
}

void CAppLog::RemoveSink(int id)
{
    // Taking the dispatch mutex waits for a record being written; on a sink's own thread
    // the entry is only marked, so the running dispatch skips it from now on. The entry
    // is destroyed after the mutex is released: whatever the sink captured may log as it
    // goes.
    std::shared_ptr<SinkEntry> removed;
    ChangeSinks(
        [id, &removed](LogState& state)
        {
            for (auto it = state.m_sinks.begin(); it != state.m_sinks.end(); ++it)
            {
                if ((*it)->id == id)
                {
                    (*it)->removed = true;
                    removed = std::move(*it);
                    state.m_sinks.erase(it);
                    break;
                }
            }
        });
}

void CAppLog::SetStderrEnabled(bool enabled)
{
    State().m_stderr.store(enabled);
}

void CAppLog::SetVerbose(bool enabled)
{
    State().m_verbose.store(enabled);
}

std::string CAppLog::ComponentName()
{
    std::string name;
    ChangeSinks([&name](LogState& state) { name = state.m_component; });
    return name;
}
