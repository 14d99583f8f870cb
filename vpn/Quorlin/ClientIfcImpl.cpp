// ClientIfcImpl: forwards the VPN client API's callbacks to the module.
#include "vpn/Quorlin/ClientIfcImpl.h"

#include "platform/runtime/CAppLog.h"
#include "platform/runtime/TextConv.h"
#include "vpn/Quorlin/Quorlin.h"

#include <optional>
#include <utility>

namespace
{
// The verbose records carry the file name only, without directories.
constexpr const char* ClientIfcFile = "ClientIfcImpl";
// The platform's component and level numbers of this module's verbose logging.
constexpr int VerboseComponent = 13;
constexpr int VerboseLevel = 3;
} // namespace

ClientIfcImpl::ClientIfcImpl(CVpnQuorlin* owner) : m_owner(owner) {}

ClientIfcImpl::~ClientIfcImpl() = default;

void ClientIfcImpl::StatsCB(VPNStats& stats)
{
    m_owner->HandleStatsCB(stats);
}

void ClientIfcImpl::StateCB(int state, int subState, std::wstring stateText)
{
    m_owner->HandleStateCB(state, subState, std::move(stateText));
}

void ClientIfcImpl::BannerCB(const std::wstring& banner)
{
    m_owner->HandleBannerCB(banner);
}

void ClientIfcImpl::PreConnectReminderCB(const std::wstring& reminder)
{
    m_owner->HandlePreConnectReminderCB(reminder);
}

void ClientIfcImpl::NoticeCB(const std::wstring& notice, int messageType, bool sensitive)
{
    const std::string verbose = CAppLog::IsLogVerboseMessage(VerboseComponent, VerboseLevel);
    if (!verbose.empty())
    {
        // A sensitive notice never reaches the log in clear. A text that does not convert
        // is logged as empty rather than handed to the formatter as a null pointer.
        std::optional<std::string> text;
        if (!sensitive)
            text = wendral::WideToAnsi(notice);
        const char* shown = sensitive ? "****" : (text ? text->c_str() : "");
        CAppLog::LogVerboseMessage("ClientIfcImpl::NoticeCB", ClientIfcFile, __LINE__, LOG_INFO,
                                   verbose, VerboseLevel, "Message type '%d', Notice '%s'",
                                   messageType, shown);
    }
    m_owner->HandleNoticeCB(notice, messageType, sensitive);
}

void ClientIfcImpl::ExitNoticeCB(const std::wstring& notice, int returnCode)
{
    const std::string verbose = CAppLog::IsLogVerboseMessage(VerboseComponent, VerboseLevel);
    if (!verbose.empty())
    {
        const std::optional<std::string> text = wendral::WideToAnsi(notice);
        CAppLog::LogVerboseMessage("ClientIfcImpl::ExitNoticeCB", ClientIfcFile, __LINE__, LOG_INFO,
                                   verbose, VerboseLevel, "Return code '%d', Notice '%s'",
                                   returnCode, text ? text->c_str() : "");
    }
    m_owner->HandleExitNoticeCB(notice, returnCode);
}

void ClientIfcImpl::ServiceReadyCB()
{
    m_owner->HandleServiceReadyCB();
}

void ClientIfcImpl::UserPromptCB(ConnectPromptInfo& prompt)
{
    m_owner->HandleUserPromptCB(prompt);
}

void ClientIfcImpl::WMHintCB(int hint, int detail)
{
    m_owner->HandleWMHintCB(hint, detail);
}

void ClientIfcImpl::DefaultHostCB(const std::wstring& host)
{
    m_owner->HandleDefaultHostCB(host);
}

void ClientIfcImpl::CertBlockedCB(const std::wstring& server)
{
    m_owner->HandleCertBlockedCB(server);
}

void ClientIfcImpl::CertWarningCB(const std::wstring& server, std::vector<std::wstring>& errors,
                                  bool allowImport)
{
    m_owner->HandleCertWarningCB(server, errors, allowImport);
}

void ClientIfcImpl::EventAvailable()
{
    m_owner->HandleEventAvailable();
}
