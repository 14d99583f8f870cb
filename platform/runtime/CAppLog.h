// CAppLog: the process-wide logger of the common runtime library.
//
// Every record (function, source, line, importance, message) goes to the process's sinks:
// standard error by default, the file named by WENDRAL_LOG when it is set, and any sink
// that a test or a host installs. Records are formatted printf-style: outside text must
// always be passed as an argument ("%s"), never as the format.
//
// Standard error and the file get one line a record:
//   "<importance>[v] [<component>] <function> (<source>:<line>): <message>"
// with line breaks in the message written as "\n" and "\r"; installed sinks get the
// record as it is.
//
// Writing a record never throws: a record that cannot be made (memory running out) is
// dropped. Threads: every static operation may be called from any thread; sinks are called on the
// logging thread, one record at a time, under the logger's dispatch lock. A record that a
// sink logs is dropped; a sink may add and remove sinks (itself included).
#pragma once

#include "platform/runtime/RuntimeExport.h"

#include <cstdint>
#include <functional>
#include <string>

// Importance of a record.
constexpr char LOG_ERROR = 'E';
constexpr char LOG_WARNING = 'W';
constexpr char LOG_INFO = 'I';

struct LogRecord
{
    std::string function; // "Class::Operation"
    std::string source;   // path without extension, e.g. "vpn/Quorlin/Quorlin"
    int line = 0;
    char importance = LOG_INFO;
    std::string message;  // formatted text
    bool verbose = false; // written through LogVerboseMessage
};

class WENDRAL_RUNTIME_API CAppLog
{
public:
    using Sink = std::function<void(const LogRecord&)>;

    // The global logger of a library; constructed once at load with its component name.
    explicit CAppLog(const char* component) noexcept;
    ~CAppLog();
    CAppLog(const CAppLog&) = delete;
    CAppLog& operator=(const CAppLog&) = delete;

    // Any thread. A null format writes nothing.
    static void LogDebugMessage(const char* function, const char* source, int line, char importance,
                                const char* format, ...) noexcept WENDRAL_PRINTF(5, 6);

    // Any thread. Records "<operation> failed with code 0x%08X" and, when a format is
    // given, ": " and the formatted text.
    static void LogReturnCode(const char* function, const char* source, int line, char importance,
                              const char* operation, std::uint32_t code,
                              const char* format = nullptr, ...) noexcept WENDRAL_PRINTF(7, 8);

    // Any thread. A non-empty text when verbose logging is on for (component, level);
    // verbose logging is switched by WENDRAL_LOG_VERBOSE=1 or SetVerbose.
    static std::string IsLogVerboseMessage(int component, int level) noexcept;

    // Any thread. Writes a record marked verbose; `verboseTag` is the text that
    // IsLogVerboseMessage returned.
    static void LogVerboseMessage(const char* function, const char* file, int line, char importance,
                                  const std::string& verboseTag, int level, const char* format,
                                  ...) noexcept WENDRAL_PRINTF(7, 8);

    // Sink API (any thread). AddSink returns an id for RemoveSink; RemoveSink returns once
    // no call of that sink is running any more.
    static int AddSink(Sink sink);
    static void RemoveSink(int id);
    // Standard error is a sink of its own; tests and hosts that capture records turn it off.
    static void SetStderrEnabled(bool enabled);
    static void SetVerbose(bool enabled);
    // The component name of the first logger constructed in the process ("" if none).
    static std::string ComponentName();
};

// Convenience for the module's own records: the line is the caller's.
#define WENDRAL_LOG(importance, function, source, ...)                                             \
    CAppLog::LogDebugMessage((function), (source), __LINE__, (importance), __VA_ARGS__)
#define WENDRAL_LOG_RC(importance, function, source, operation, code)                              \
    CAppLog::LogReturnCode((function), (source), __LINE__, (importance), (operation), (code))
