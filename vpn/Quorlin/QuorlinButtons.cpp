// The buttons of the module's notices: a labelled button or a popup's close button, with its
// handler attached and registered, in one call. The caller holds m_lock (the worker thread,
// or the host thread during Start).
#include "platform/runtime/UITranslator.h"
#include "vpn/Quorlin/Quorlin.h"

XmlUICtrl CVpnQuorlin::AddButton(XmlUINotice& notice, const char* id, const char* labelKey,
                                 ControlKind kind, const char* parent, const char* submitIds,
                                 const XmlNode* row)
{
    const XmlUICtrl button = row != nullptr ? notice.GetControl(ControlType::Button, id, *row)
                                            : notice.GetControl(ControlType::Button, id);
    if (labelKey != nullptr)
    {
        button.SetTranslated("label", labelKey);
    }
    m_controls.Add(button.AttachHandler(ControlEvent::OnPress, submitIds), kind, parent);
    return button;
}

void CVpnQuorlin::AddCloseButton(XmlUINotice& notice, const char* id, ControlKind kind,
                                 const char* parent)
{
    const XmlUICtrl close = notice.GetControl(ControlType::CloseButton, id);
    m_controls.Add(close.AttachHandler(ControlEvent::OnClose, nullptr), kind, parent);
}
