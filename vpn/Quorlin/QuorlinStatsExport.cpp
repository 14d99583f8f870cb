// Statistics page: export and reset, the events of the page's two buttons and of the
// export's file dialog. The dialog's path goes to the VPN client, which writes the file.
//
// Everything here runs on the worker thread with m_lock held (the event dispatcher calls
// OnStatsEvent).
#include "vpn/Quorlin/ClientIfcImpl.h"
#include "vpn/Quorlin/Quorlin.h"

#include "platform/runtime/CAppLog.h"
#include "platform/runtime/TextConv.h"

#include <optional>
#include <string>

namespace
{
constexpr const char* ExportDialogId = "export_stats_dialog";
constexpr const char* ExportDefaultFileName = "Wendral_VPN_Statistics.txt";
} // namespace

void CVpnQuorlin::SetExportButtonDisabled(bool disabled)
{
    XmlUINotice notice(NoticeType::Update);
    notice.GetControl(ControlType::Button, "stat_export_btn").SetAttribute("disabled", disabled);
    SendXmlNotice(notice);
}

void CVpnQuorlin::OnStatsEvent(ControlKind kind, const XmlUIEvent& event)
{
    switch (kind)
    {
    case ControlKind::StatsReset:
        if (m_clientIfc)
        {
            m_clientIfc->resetStats();
        }
        break;
    case ControlKind::StatsExport:
    {
        // A dialog left open by an earlier press is forgotten; the host shows one at a time.
        m_controls.RemoveParent(ExportDialogId);

        XmlUINotice notice(NoticeType::Popup);
        XmlUICtrl popup = notice.Current();
        popup.SetAttribute("id", ExportDialogId);
        popup.SetAttribute("type", "file");
        m_controls.Add(popup.SetHandler(ControlEvent::OnOK, nullptr), ControlKind::ExportFileOk,
                       ExportDialogId);
        m_controls.Add(popup.SetHandler(ControlEvent::OnCancel, nullptr),
                       ControlKind::ExportFileCancel, ExportDialogId);
        notice.CreateElement("defaultFileName").SetAttribute("value", ExportDefaultFileName);
        SendXmlNotice(notice);

        // Only one export dialog at a time: the button comes back with the dialog's answer.
        // The dialog is not one of m_openPopups: it ends with its OK or Cancel event.
        SetExportButtonDisabled(true);
        break;
    }
    case ControlKind::ExportFileOk:
    {
        m_controls.RemoveParent(ExportDialogId);
        // The path the user chose in the host's file dialog; an empty one exports nothing.
        const std::string path = event.Root().GetAttribute("value");
        if (!path.empty())
        {
            const std::optional<std::wstring> widePath = wendral::Utf8ToWide(path);
            if (!widePath)
            {
                WENDRAL_LOG(LOG_WARNING, "CVpnQuorlin::OnStatsEvent", QUORLIN_SOURCE,
                            "The statistics export path is not valid UTF-8; nothing exported.");
            }
            else if (m_clientIfc)
            {
                m_clientIfc->exportStats(*widePath);
            }
        }
        SetExportButtonDisabled(false);
        break;
    }
    case ControlKind::ExportFileCancel:
        m_controls.RemoveParent(ExportDialogId);
        SetExportButtonDisabled(false);
        break;
    default:
        break;
    }
}
