/*
 * Exercises the process-wide logger in two ways: through sinks that collect records in memory, and
 * through the log file named by the environment. A static object sets the environment before the
 * logger is first used, and two static loggers follow it to settle the component name. Each
 * fixture test then adds its own sink, logs, and compares the copied records. The verbose switch
 * and the sinks are shared by the whole process, so the fixture resets them around every test.
 * Several tests log from other threads or from inside a sink, which is why the collected records
 * are guarded by a mutex.
 */
#include "platform/runtime/CAppLog.h"
#include "platform/runtime/CCEvent.h"
#include "tests/runtime/TestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The logger reads WENDRAL_LOG and WENDRAL_LOG_VERBOSE once, on first use; this runs
// before any test in this file and before the test binary's own logger is constructed.
struct EnvironmentAtLoad
{
    // Both variables have to be in place before the first CAppLog call below and may be reset only
    // after it; in another order the log file or the verbose switch would be missed.
    EnvironmentAtLoad()
    {
        // The random suffix keeps test runs that share a temporary folder from writing to the same
        // file.
        std::random_device random;
        path = (std::filesystem::temp_directory_path() /
                ("wendral_runtime_tests_" + std::to_string(random()) + ".log"))
                   .string();
        testenv::Set("WENDRAL_LOG", path.c_str());
        testenv::Set("WENDRAL_LOG_VERBOSE", "1");
        CAppLog::SetStderrEnabled(false);
        // Kept now because the fixture's SetUp turns verbose logging off, after which the effect
        // of the variable can no longer be seen.
        verboseAtLoad = CAppLog::IsLogVerboseMessage(13, 3);
        testenv::Set("WENDRAL_LOG", nullptr);
        testenv::Set("WENDRAL_LOG_VERBOSE", nullptr);
    }
    // Where the open file cannot be removed (Windows), the temporary folder keeps it.
    ~EnvironmentAtLoad() { std::remove(path.c_str()); }
    // A copy would remove the log file in its destructor while the original still needs it.
    EnvironmentAtLoad(const EnvironmentAtLoad&) = delete;
    EnvironmentAtLoad& operator=(const EnvironmentAtLoad&) = delete;
    std::string path;
    std::string verboseAtLoad;
};
// Objects at namespace scope are constructed from top to bottom within a file, so these three
// lines must keep their order: the environment first, then the logger whose name is expected to
// stick, then the one that must not replace it.
const EnvironmentAtLoad g_environment;
const CAppLog g_firstLogger("runtime_tests");
const CAppLog g_secondLogger("other_component");

// Captures every record; the sink is removed with the fixture.
class AppLog : public ::testing::Test
{
protected:
    // Verbose logging is switched off explicitly because the environment turned it on at load.
    void SetUp() override
    {
        CAppLog::SetStderrEnabled(false);
        CAppLog::SetVerbose(false);
        m_sink = CAppLog::AddSink(
            [this](const LogRecord& record)
            {
                // The sink runs on whichever thread logs, so several threads can arrive here.
                std::lock_guard<std::mutex> guard(m_mutex);
                m_records.push_back(record);
            });
    }
    void TearDown() override
    {
        // The sink holds a pointer to this fixture and must be gone before the fixture is
        // destroyed. RemoveSink also waits for a call still in progress, as a test below checks.
        CAppLog::RemoveSink(m_sink);
        CAppLog::SetVerbose(false);
    }
    // Hands back a copy taken under the lock, so a test can walk the records without holding the
    // mutex.
    std::vector<LogRecord> Records()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_records;
    }

    int m_sink = 0;
    std::mutex m_mutex;
    std::vector<LogRecord> m_records;
};

TEST_F(AppLog, RecordCarriesWhereAndHowImportant)
{
    const char importances[] = {LOG_ERROR, LOG_WARNING, LOG_INFO};
    for (const char importance : importances)
        CAppLog::LogDebugMessage("CVpnQuorlin::Register", "vpn/Quorlin/Quorlin", 42, importance,
                                 "value %d of %s", 7, "seven");
    const auto records = Records();
    // Stops the test here on a wrong count, so the indexing below stays within both arrays.
    ASSERT_EQ(records.size(), 3u);
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        EXPECT_EQ(records[i].function, "CVpnQuorlin::Register");
        EXPECT_EQ(records[i].source, "vpn/Quorlin/Quorlin");
        EXPECT_EQ(records[i].line, 42);
        EXPECT_EQ(records[i].importance, importances[i]);
        EXPECT_EQ(records[i].message, "value 7 of seven");
        EXPECT_FALSE(records[i].verbose);
    }
}

// Text from outside is passed as an argument and must come out with its percent signs unchanged.
// The name given to LogReturnCode is not a format either: "%s%n" is copied literally, and code 1
// is written as eight hex digits, 0x00000001.
TEST_F(AppLog, OutsideTextIsNeverAFormat)
{
    const std::string outside = "100%s done %n %x %%";
    CAppLog::LogDebugMessage("F", "S", 1, LOG_INFO, "%s", outside.c_str());
    CAppLog::LogReturnCode("F", "S", 2, LOG_ERROR, "%s%n", 1u, "%s", outside.c_str());
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, outside);
    EXPECT_EQ(records[1].message, "%s%n failed with code 0x00000001: " + outside);
}

// The message has 10002 characters with its brackets, so formatting into a fixed buffer of
// ordinary size would cut it.
TEST_F(AppLog, LongMessagesAreKeptWhole)
{
    const std::string longText(10000, 'x');
    CAppLog::LogDebugMessage("F", "S", 1, LOG_INFO, "<%s>", longText.c_str());
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "<" + longText + ">");
}

// A null format drops the record altogether instead of producing one with an empty message.
TEST_F(AppLog, NullFormatWritesNothing)
{
    CAppLog::LogDebugMessage("F", "S", 1, LOG_INFO, nullptr);
    EXPECT_TRUE(Records().empty());
}

// The detail is optional. Without a format the message ends after the code; with one, a colon and
// the formatted text follow, here "size 12".
TEST_F(AppLog, ReturnCodeRecord)
{
    CAppLog::LogReturnCode("CVpnQuorlin::Unregister", "vpn/Quorlin/Quorlin", 9, LOG_ERROR,
                           "CThread::WaitForCompletion", 0xFE340010u);
    CAppLog::LogReturnCode("CVpnQuorlin::Encrypt", "vpn/Quorlin/Quorlin", 10, LOG_ERROR,
                           "CDataCrypt::EncryptString", 0xFE140008u, "size %u", 12u);
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "CThread::WaitForCompletion failed with code 0xFE340010");
    EXPECT_EQ(records[0].function, "CVpnQuorlin::Unregister");
    EXPECT_EQ(records[0].importance, LOG_ERROR);
    EXPECT_EQ(records[1].message, "CDataCrypt::EncryptString failed with code 0xFE140008: size 12");
}

TEST_F(AppLog, VerboseSwitch)
{
    EXPECT_FALSE(g_environment.verboseAtLoad.empty()) << "WENDRAL_LOG_VERBOSE=1 was ignored";
    EXPECT_TRUE(CAppLog::IsLogVerboseMessage(13, 3).empty());
    CAppLog::SetVerbose(true);
    // The tag doubles as the permission to log: it is empty while verbose logging is off, and
    // LogVerboseMessage decides by the tag it is given.
    const std::string tag = CAppLog::IsLogVerboseMessage(13, 3);
    ASSERT_FALSE(tag.empty());
    CAppLog::LogVerboseMessage("ClientIfcImpl::StateCB", "vpn/Quorlin/ClientIfcImpl", 5, LOG_INFO,
                               tag, 3, "state %d", 4);
    // A tag from a time when verbose logging was off asks for nothing.
    CAppLog::LogVerboseMessage("F", "S", 6, LOG_INFO, std::string(), 3, "dropped");
    const auto records = Records();
    // Only the call with the filled tag left a record, although the switch was still on when the
    // empty tag was used.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].verbose);
    EXPECT_EQ(records[0].message, "state 4");
    EXPECT_EQ(records[0].function, "ClientIfcImpl::StateCB");
}

// The extra sink counts one record, while the fixture's sink, which stays, sees both.
TEST_F(AppLog, RemovedSinkGetsNoMoreRecords)
{
    std::atomic<int> calls{0};
    const int id = CAppLog::AddSink([&calls](const LogRecord&) { ++calls; });
    CAppLog::LogDebugMessage("F", "S", 1, LOG_INFO, "one");
    CAppLog::RemoveSink(id);
    CAppLog::LogDebugMessage("F", "S", 2, LOG_INFO, "two");
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(Records().size(), 2u);
}

// Once RemoveSink returns, the sink's captures may be destroyed, so it must not return while the
// sink still runs. The sink is held inside its call by one event while a second thread tries to
// remove it.
TEST_F(AppLog, RemoveSinkWaitsForTheRunningSink)
{
    std::uint32_t rc = 0;
    CCEvent entered(rc, nullptr, -1, nullptr);
    CCEvent release(rc, nullptr, -1, nullptr);
    std::atomic<bool> sinkDone{false};
    const int id = CAppLog::AddSink(
        [&](const LogRecord& record)
        {
            if (record.message != "block")
                return;
            entered.SetEvent();
            release.WaitEvent(0xFFFFFFFFu);
            sinkDone = true;
        });
    std::thread logger([] { CAppLog::LogDebugMessage("F", "S", 1, LOG_INFO, "block"); });
    // The sink must be running before the remover starts; otherwise it could be removed before it
    // was ever called, and there would be nothing to wait for.
    ASSERT_EQ(entered.WaitEvent(60000), 0u);
    std::atomic<bool> doneWhenRemoved{false};
    std::thread remover(
        [&]
        {
            CAppLog::RemoveSink(id);
            // Read straight after RemoveSink returns. It is false if the removal came back while
            // the sink was still held at the release event.
            doneWhenRemoved = sinkDone.load();
        });
    // Gives the remover time to reach RemoveSink; the check below does not depend on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release.SetEvent();
    logger.join();
    remover.join();
    EXPECT_TRUE(doneWhenRemoved.load());
}

// The first record calls the sink, which logs and then removes itself from within its own call.
// The nested record reaches no sink, and the second record no longer finds this one, so calls
// stays at 1 and the fixture holds just "first" and "second".
TEST_F(AppLog, SinkMayLogAndRemoveItselfWithoutDeadlock)
{
    // Declared ahead of the lambda, which captures it by reference and so sees the id that AddSink
    // returns before anything is logged.
    int id = 0;
    int calls = 0;
    id = CAppLog::AddSink(
        [&](const LogRecord&)
        {
            ++calls;
            CAppLog::LogDebugMessage("F", "S", 1, LOG_INFO, "from a sink"); // dropped
            CAppLog::RemoveSink(id);
        });
    CAppLog::LogDebugMessage("F", "S", 1, LOG_INFO, "first");
    CAppLog::LogDebugMessage("F", "S", 2, LOG_INFO, "second");
    EXPECT_EQ(calls, 1);
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "first");
    EXPECT_EQ(records[1].message, "second");
}

TEST_F(AppLog, RecordsFromManyThreadsAllArrive)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < kEach; ++i)
                    CAppLog::LogDebugMessage("F", "S", t, LOG_INFO, "%d", i);
            });
    // All writers have to finish before the records are counted: 4 threads with 200 each make 800.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(Records().size(), static_cast<std::size_t>(kThreads * kEach));
}

// g_secondLogger was constructed with another name and must not have replaced the first.
TEST_F(AppLog, ComponentNameIsTheFirstLoggers)
{
    EXPECT_EQ(CAppLog::ComponentName(), "runtime_tests");
}

TEST_F(AppLog, FileNamedByTheEnvironmentGetsEveryRecord)
{
    CAppLog::LogDebugMessage("CVpnQuorlin::Start", "vpn/Quorlin/Quorlin", 77, LOG_WARNING,
                             "to the file %s", "too");
    CAppLog::LogDebugMessage("F", "S", 78, LOG_INFO, "%s", "outside\nE forged record");
    // Read right after the log calls with nothing closed or flushed in between, so each record has
    // to be in the file by the time its call returns.
    std::ifstream file(g_environment.path);
    ASSERT_TRUE(file.is_open());
    std::stringstream content;
    content << file.rdbuf();
    const std::string text = content.str();
    EXPECT_NE(text.find("CVpnQuorlin::Start"), std::string::npos);
    EXPECT_NE(text.find("vpn/Quorlin/Quorlin:77"), std::string::npos);
    // The fixed part of a line: a letter for the importance, the component, the function, the
    // source with its line number, then the message and a line break.
    EXPECT_NE(text.find("W [runtime_tests] CVpnQuorlin::Start (vpn/Quorlin/Quorlin:77): "
                        "to the file too\n"),
              std::string::npos);
    // A line break in outside text cannot start a line of its own.
    EXPECT_NE(text.find("outside\\nE forged record\n"), std::string::npos);
    // The break is written as a backslash and an n, so the text after it stays on its own record's
    // line.
    EXPECT_EQ(text.find("\nE forged record"), std::string::npos);
}
} // namespace
