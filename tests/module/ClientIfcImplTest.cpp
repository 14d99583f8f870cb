// The API callback adapter: the verbose records of the two notice callbacks (a sensitive
// notice masked, an exit notice never), and that the handlers are still reached.
#include "platform/runtime/TextConv.h"
#include "tests/support/ModuleFixture.h"

#include <optional>

#include <string>

namespace
{
struct NoticeLogCase
{
    const char* name;
    bool verbose;
    bool exitNotice;
    bool sensitive;
    const wchar_t* text;
    int value;                // message type or return code
    const char* expectedHead; // the verbose record up to the notice text, or null for none
    bool masked;              // the record shows "****" instead of the text
};

std::ostream& operator<<(std::ostream& os, const NoticeLogCase& c)
{
    return os << c.name;
}

class NoticeLoggingTest : public ModuleFixture, public ::testing::WithParamInterface<NoticeLogCase>
{
};

TEST_P(NoticeLoggingTest, WritesTheVerboseRecordAndStillForwards)
{
    const NoticeLogCase& c = GetParam();
    CAppLog::SetVerbose(c.verbose);
    ASSERT_EQ(Start(), PRESENTATION_OK);
    if (c.exitNotice)
        Sim().InjectExitNotice(c.text, c.value);
    else
        Sim().InjectNotice(c.text, c.value, c.sensitive);
    Settle();

    std::vector<LogRecord> verbose;
    for (const LogRecord& r : Logs())
        if (r.verbose)
            verbose.push_back(r);
    if (!c.expectedHead)
    {
        EXPECT_TRUE(verbose.empty());
    }
    else
    {
        ASSERT_EQ(verbose.size(), 1u);
        const std::optional<std::string> narrow = wendral::WideToAnsi(c.text);
        ASSERT_TRUE(narrow.has_value());
        const std::string expected =
            std::string(c.expectedHead) + (c.masked ? std::string("****") : *narrow) + "'";
        EXPECT_EQ(verbose[0].message, expected);
        EXPECT_EQ(verbose[0].function,
                  c.exitNotice ? "ClientIfcImpl::ExitNoticeCB" : "ClientIfcImpl::NoticeCB");
        EXPECT_EQ(verbose[0].source, "ClientIfcImpl");
        EXPECT_EQ(verbose[0].importance, LOG_INFO);
    }
    // The clear text of a sensitive notice is in no record at all.
    if (c.sensitive)
        for (const LogRecord& r : Logs())
        {
            EXPECT_EQ(r.message.find("hunter2"), std::string::npos) << r.message;
        }
}

const NoticeLogCase kCases[] = {
    {"Plain", true, false, false, L"Contacting gw", 2, "Message type '2', Notice '", false},
    {"SensitiveMasked", true, false, true, L"pin hunter2", 0, "Message type '0', Notice '", true},
    {"VerboseOff", false, false, false, L"Contacting gw", 2, nullptr, false},
    {"SensitiveVerboseOff", false, false, true, L"pin hunter2", 0, nullptr, false},
    {"ExitNoticeNeverMasked", true, true, false, L"Service ended", 3, "Return code '3', Notice '",
     false},
    {"ExitNoticeVerboseOff", false, true, false, L"Service ended", 3, nullptr, false},
    // The log's narrow form: the ANSI code page on Windows, UTF-8 elsewhere.
    {"NonAscii", true, false, false, L"Gr\u00FC\u00DFe", 2, "Message type '2', Notice '", false},
};

INSTANTIATE_TEST_SUITE_P(Notices, NoticeLoggingTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NoticeLogCase>& p)
                         { return std::string(p.param.name); });

class ClientIfcImplTest : public ModuleFixture
{
};

TEST_F(ClientIfcImplTest, StateCallbackReachesTheModule)
{
    ASSERT_EQ(Start(), PRESENTATION_OK);
    EXPECT_EQ(Module().VpnState(), -1);
    Sim().InjectState(ConnectionState::Disconnected, ConnectionSubState::None, L"Disconnected");
    Settle();
    EXPECT_EQ(Module().VpnState(), ConnectionState::Disconnected);
    Sim().InjectState(ConnectionState::Connected, ConnectionSubState::None, L"Connected");
    Settle();
    EXPECT_EQ(Module().VpnState(), ConnectionState::Connected);
}

TEST_F(ClientIfcImplTest, DefaultHostCallbackReachesTheModule)
{
    Sim().SetHostNames({L"alpha.example.com", L"beta.example.com"});
    StartDisconnected();
    Sim().InjectDefaultHost(L"beta.example.com");
    Settle();
    EXPECT_EQ(Module().SelectedHost(), L"beta.example.com");
}
} // namespace
