// Handing notices to the host: the text of a notice stays as it is for as long as the host
// reads it, even when the module sends another notice meanwhile on the same thread (the host
// answered with a call that reaches the module again).
#include "tests/support/ModuleFixture.h"
#include "vpn/Quorlin/QuorlinTestAccess.h"
#include "xmlui/XmlPoolBlocks.h"

#include <string>
#include <vector>

namespace
{
// Makes the module send a second notice from inside the first OnNotice, and checks that the
// first text did not change under it.
class ReenteringHost : public IPresentationCB
{
public:
    explicit ReenteringHost(CVpnQuorlin& module) : m_module(module) {}

    void OnNotice(std::uintptr_t, const char* notice) override
    {
        m_received.emplace_back(notice);
        if (m_received.size() == 1)
        {
            CVpnQuorlinTestAccess::SetExportButtonDisabled(m_module, true);
            m_firstIntact = m_received.front() == notice;
        }
    }
    void OnStopComplete(std::uintptr_t) override {}

    const std::vector<std::string>& Received() const { return m_received; }
    bool FirstIntact() const { return m_firstIntact; }

private:
    CVpnQuorlin& m_module;
    std::vector<std::string> m_received;
    bool m_firstIntact = false;
};

class NoticeDeliveryTest : public ModuleFixture
{
};

TEST_F(NoticeDeliveryTest, ANoticeSentFromInsideOnNoticeLeavesTheFirstTextAlone)
{
    ReenteringHost host(Module());
    ASSERT_EQ(Module().Register("", HostContext, &host, nullptr), 0);

    CVpnQuorlinTestAccess::SetExportButtonDisabled(Module(), false);

    ASSERT_EQ(host.Received().size(), 2u);
    EXPECT_TRUE(host.FirstIntact());
    EXPECT_NE(host.Received()[0].find("disabled=\"false\""), std::string::npos);
    EXPECT_NE(host.Received()[1].find("disabled=\"true\""), std::string::npos);

    // The next notice is written over the kept text again, whole.
    CVpnQuorlinTestAccess::SetExportButtonDisabled(Module(), false);
    ASSERT_EQ(host.Received().size(), 3u);
    EXPECT_NE(host.Received()[2].find("disabled=\"false\""), std::string::npos);
    EXPECT_EQ(host.Received()[2].size(), host.Received()[0].size());
    EXPECT_EQ(Module().Unregister(), 0);
}

// A large notice leaves its pool blocks and its printed text kept for the next one; the stop
// gives both back.
TEST_F(NoticeDeliveryTest, StopReleasesTheMemoryKeptForTheNextNotice)
{
    StartDisconnected();
    XmlPoolBlocks::Release();
    {
        XmlUINotice notice(NoticeType::Popup);
        for (int i = 0; i < 30000; ++i)
        {
            notice.Current().AppendChild("row").SetAttribute(
                "label", "192.168.100.200/255.255.255.0 (nas.local)");
        }
        CVpnQuorlinTestAccess::SendXmlNotice(Module(), notice);
    }
    ASSERT_EQ(TakeNotices().size(), 1u);
    EXPECT_GT(XmlPoolBlocks::KeptBlocks(), 4u);
    EXPECT_GT(CVpnQuorlinTestAccess::NoticeTextCapacity(Module()), 1024u * 1024u);

    StopAndWait();
    EXPECT_EQ(Host().StopCompleteCount(), 1);
    EXPECT_EQ(XmlPoolBlocks::KeptBlocks(), 0u);
    EXPECT_EQ(CVpnQuorlinTestAccess::NoticeTextCapacity(Module()), std::string().capacity());
}
} // namespace
