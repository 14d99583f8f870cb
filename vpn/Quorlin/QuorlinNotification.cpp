// The notification popup (connection-state changes and informational notices).
//
// Caller holds m_lock (worker thread). The popup has no id and no handlers: the host shows
// it for a while and closes it itself, so it never enters m_openPopups.
#include "vpn/Quorlin/Quorlin.h"

void CVpnQuorlin::ShowNotification(const char* text, bool sensitive)
{
    XmlUINotice notice(NoticeType::Popup);
    const XmlNode popup = notice.Current();
    popup.SetAttribute("id", "");
    popup.SetAttribute("type", "notification");
    popup.SetAttribute("severity", "info");
    notice.CreateElement("text").SetAttribute("value", text).SetAttribute("sensitive", sensitive);
    SendXmlNotice(notice);
}
