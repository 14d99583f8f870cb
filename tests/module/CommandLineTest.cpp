// The command line that Register takes: words split at single spaces, "-connect" and
// "-connectparam" consuming the next word, the flags evaluated in a fixed order.
#include "tests/support/ModuleFixture.h"

#include <string>

namespace
{
// Each row pairs a raw command line with the complete module state expected once Register has
// parsed it. The test compares every expectation in every row, so a flag that must stay unset is
// checked as strictly as one that must be set. The text fields must not be null, because strings
// are built from them; L"" stands for no value.
struct CommandLineCase
{
    const char* name;
    const char* line;
    const wchar_t* pendingHost;
    const wchar_t* connectParam;
    bool startBeforeLogon;
    bool autoLaunched;
    bool logsLockProfile;
};

// GoogleTest uses this to describe the row of a failing test. The quotes make trailing and doubled
// spaces visible.
std::ostream& operator<<(std::ostream& os, const CommandLineCase& c)
{
    return os << c.name << " \"" << c.line << "\"";
}

class CommandLineTest : public ModuleFixture, public ::testing::WithParamInterface<CommandLineCase>
{
};

// Start is not called here: the flags can be read as soon as Register returns.
TEST_P(CommandLineTest, SetsTheFlagsOfItsWords)
{
    const CommandLineCase& c = GetParam();
    // Register succeeds for all rows, including those with unknown words or a missing value.
    ASSERT_EQ(Register(c.line), PRESENTATION_OK);
    EXPECT_EQ(Module().PendingConnectHost(), std::wstring(c.pendingHost));
    EXPECT_EQ(Module().ConnectParam(), std::wstring(c.connectParam));
    EXPECT_EQ(Module().StartBeforeLogon(), c.startBeforeLogon);
    EXPECT_EQ(Module().AutoLaunched(), c.autoLaunched);
    // Comparing with the field, rather than only expecting true, also proves that the message is
    // absent for the other rows.
    EXPECT_EQ(HasLog(LOG_INFO, "The -lockprofile command is no longer supported."),
              c.logsLockProfile);
}

// Order matters only between repeated words: the second of two -connect wins, yet -connect clears
// the auto-launched flag even when -nic follows it. A consumed word loses its own meaning, so
// "-connect -autolaunched" gives the host "-autolaunched" and no flag. In "-connect  gw" the empty
// word between the two spaces is the value, and gw is then an unknown word. The UTF-8 literal is
// split after \x9F because the following "e" would otherwise be read as part of the hex escape.
const CommandLineCase kCases[] = {
    {"Empty", "", L"", L"", false, false, false},
    {"ConnectHostThenSbl", "-connect vpn.example.com -sbl", L"vpn.example.com", L"", true, false,
     false},
    {"AutolaunchedAlone", "-autolaunched", L"", L"", false, true, false},
    {"NicSetsAutoLaunched", "-nic", L"", L"", false, true, false},
    {"ConnectClearsAutolaunched", "-autolaunched -sbl -connect gw", L"gw", L"", true, false, false},
    {"ConnectClearsNic", "-connect gw -nic", L"gw", L"", false, false, false},
    {"ConnectAsLastWord", "-sbl -connect", L"true", L"", true, false, false},
    {"ConnectHostEndsTheLine", "-sbl -connect last.example.com", L"last.example.com", L"", true,
     false, false},
    {"TwoSpacesMakeAnIgnoredWord", "-sbl  -autolaunched", L"", L"", true, true, false},
    {"EmptyWordAfterConnectIsItsValue", "-connect  gw", L"", L"", false, false, false},
    {"LastConnectWins", "-connect first -connect second", L"second", L"", false, false, false},
    {"LaterBareConnectWins", "-connect first -connect", L"true", L"", false, false, false},
    {"FlagAfterConnectparamIsItsValue", "-connectparam -sbl", L"", L"-sbl", false, false, false},
    {"FlagAfterConnectIsItsValue", "-connect -autolaunched", L"-autolaunched", L"", false, false,
     false},
    {"ConnectparamValue", "-connectparam ?group=eng -connect gw", L"gw", L"?group=eng", false,
     false, false},
    {"LockprofileOnlyLogs", "-lockprofile", L"", L"", false, false, true},
    {"TrailingSpace", "-sbl ", L"", L"", true, false, false},
    {"CaseMatters", "-SBL -Connect gw", L"", L"", false, false, false},
    {"UnknownWordsIgnored", "-foo bar -sbl", L"", L"", true, false, false},
    {"Utf8Host",
     "-connect gr\xC3\xBC\xC3\x9F"
     "e.example",
     L"gr\u00FC\u00DFe.example", L"", false, false, false},
};

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Lines, CommandLineTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CommandLineCase>& p)
                         { return std::string(p.param.name); });

class CommandLineUseTest : public ModuleFixture
{
};

TEST_F(CommandLineUseTest, CommandLineThatIsNotUtf8IsIgnoredWithAWarning)
{
    // 0xC3 opens a two-byte UTF-8 sequence, but "(" (0x28) is no continuation byte. Register still
    // returns OK, and the whole line is dropped, not just the bad word.
    ASSERT_EQ(Register("-connect \xC3("), PRESENTATION_OK);
    EXPECT_EQ(Module().PendingConnectHost(), L"");
    EXPECT_TRUE(HasLog(LOG_WARNING, "Command line is not valid UTF-8; ignored."));
}

TEST_F(CommandLineUseTest, StartBeforeLogonAttachesAsTheLogonClient)
{
    // -sbl selects the client type of the attach; the pending host is used once only.
    ASSERT_EQ(Register("-sbl -connect gw"), PRESENTATION_OK);
    ASSERT_EQ(Start(), PRESENTATION_OK);
    // Without this flag the test would pass if no attach were recorded at all.
    bool sawAttach = false;
    for (const ApiCall& call : TakeCalls())
    {
        if (call.name != "attach")
            continue;
        sawAttach = true;
        ASSERT_FALSE(call.args.empty());
        EXPECT_EQ(std::get<int64_t>(call.args[0]), 1);
    }
    EXPECT_TRUE(sawAttach);
}

TEST_F(CommandLineUseTest, ServiceReadyUsesTheCommandLineHostOnce)
{
    ASSERT_EQ(Register("-connect gw.example.com"), PRESENTATION_OK);
    ASSERT_EQ(Start(), PRESENTATION_OK);
    // The host is used only when the module has seen a disconnected state, so this report must
    // come before the ready notices.
    Sim().InjectState(ConnectionState::Disconnected, ConnectionSubState::None, L"Disconnected");
    Settle();
    // Drops the calls recorded so far, so that the count below covers only what the ready notices
    // cause.
    TakeCalls();
    Sim().InjectServiceReady();
    // The second notice finds the pending host already emptied and must not connect again.
    Sim().InjectServiceReady();
    Settle();
    EXPECT_EQ(Module().PendingConnectHost(), L"");
    int connects = 0;
    for (const ApiCall& call : TakeCalls())
    {
        if (call.name != "connect")
            continue;
        ++connects;
        ASSERT_FALSE(call.args.empty());
        EXPECT_EQ(std::get<std::string>(call.args[0]), "gw.example.com");
    }
    EXPECT_EQ(connects, 1);
}

TEST_F(CommandLineUseTest, ServiceReadyWhileNotDisconnectedDropsTheCommandLineHost)
{
    ASSERT_EQ(Register("-connect gw.example.com"), PRESENTATION_OK);
    ASSERT_EQ(Start(), PRESENTATION_OK);
    Sim().InjectState(ConnectionState::Connected, ConnectionSubState::None, L"Connected");
    // The tunnel counts as connected here, so the notice clears the pending host without
    // connecting.
    Sim().InjectServiceReady();
    Settle();
    EXPECT_EQ(Module().PendingConnectHost(), L"");
    Sim().InjectState(ConnectionState::Disconnected, ConnectionSubState::None, L"Disconnected");
    // Now the state would allow a connect, but no host is left to use.
    Sim().InjectServiceReady();
    Settle();
    for (const ApiCall& call : TakeCalls())
    {
        EXPECT_NE(call.name, "connect");
    }
}
} // namespace
