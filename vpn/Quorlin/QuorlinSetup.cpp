// The setup notice: the whole VPN page (tile, preferences placeholder, statistics).
#include "vpn/Quorlin/Quorlin.h"

void CVpnQuorlin::SendSetupPage()
{
    XmlUINotice notice(NoticeType::Setup);
    AddTileSetup(notice);
    notice.CreateElement("preferences");
    AddStatisticsSetup(notice);
    SendXmlNotice(notice);
}
