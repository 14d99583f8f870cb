// The setup notice: the whole VPN page (tile, preferences placeholder, statistics).
//
// Sent once by Start, on the host thread, which holds m_lock. The preferences element is
// left empty here: the page is filled by the first state report that allows preferences.
#include "vpn/Quorlin/Quorlin.h"

void CVpnQuorlin::SendSetupPage()
{
    XmlUINotice notice(NoticeType::Setup);
    AddTileSetup(notice);
    notice.CreateElement("preferences");
    AddStatisticsSetup(notice);
    SendXmlNotice(notice);
}
