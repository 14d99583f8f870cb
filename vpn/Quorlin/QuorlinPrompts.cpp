// Credential prompts: the credential dialog, group choice, enrolment and web sign-on.
#include "vpn/Quorlin/Quorlin.h"

bool isSubmitButtonSuppressed(const ConnectPromptInfo& /*info*/)
{
    return false;
}

void CVpnQuorlin::HandleUserPromptCB(ConnectPromptInfo& /*prompt*/) {}

void CVpnQuorlin::PopulatePromptLayout(XmlUINotice& /*notice*/, ConnectPromptInfo& /*info*/) {}

void CVpnQuorlin::PopulateBrowserPromptLayout(XmlUINotice& /*notice*/, ConnectPromptInfo& /*info*/,
                                              bool& external)
{
    external = false;
}

bool CVpnQuorlin::hasOnlyBrowserPromptEntry(ConnectPromptInfo& /*info*/, bool& hasBrowserEntry)
{
    hasBrowserEntry = false;
    return false;
}

void CVpnQuorlin::EnableDisableUserPrompt(XmlUINotice& /*notice*/, ConnectPromptInfo& /*info*/,
                                          bool /*enable*/)
{
}

bool CVpnQuorlin::SaveUserPrompt(const XmlUIEvent& /*event*/, ConnectPromptInfo& /*info*/)
{
    return false;
}

void CVpnQuorlin::HideBrowserDialog() {}

void CVpnQuorlin::CancelUserPrompt() {}

void CVpnQuorlin::OnPromptEvent(ControlKind /*kind*/, const XmlUIEvent& /*event*/) {}
