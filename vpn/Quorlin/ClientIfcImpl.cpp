// ClientIfcImpl: forwards the VPN client API's callbacks to the module.
#include "vpn/Quorlin/ClientIfcImpl.h"

#include "platform/runtime/CAppLog.h"
#include "platform/runtime/EntryBarrier.h"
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
// The records of a callback that failed carry the module's source.
constexpr const char* ClientIfcSource = "vpn/Quorlin/ClientIfcImpl";

// Every callback returns into the API library's frames, which no exception may cross.
template <typename Body> void Guarded(const char* function, Body&& body) noexcept
{
    wendral::RunBehindBarrier(function, ClientIfcSource, std::forward<Body>(body));
}
} // namespace

ClientIfcImpl::ClientIfcImpl(CVpnQuorlin* owner) : m_owner(owner) {}

ClientIfcImpl::~ClientIfcImpl() = default;

void ClientIfcImpl::StatsCB(VPNStats& stats)
{
    Guarded("ClientIfcImpl::StatsCB",
            [&]
            {
                if (m_owner->AcceptsStatsReports())
                    m_owner->HandleStatsCB(stats);
            });
}

void ClientIfcImpl::StateCB(int state, int subState, std::wstring stateText)
{
    Guarded("ClientIfcImpl::StateCB",
            [&] { m_owner->HandleStateCB(state, subState, std::move(stateText)); });
}

void ClientIfcImpl::BannerCB(const std::wstring& banner)
{
    Guarded("ClientIfcImpl::BannerCB", [&] { m_owner->HandleBannerCB(banner); });
}

void ClientIfcImpl::PreConnectReminderCB(const std::wstring& reminder)
{
    Guarded("ClientIfcImpl::PreConnectReminderCB",
            [&] { m_owner->HandlePreConnectReminderCB(reminder); });
}

void ClientIfcImpl::NoticeCB(const std::wstring& notice, int messageType, bool sensitive)
{
    Guarded("ClientIfcImpl::NoticeCB",
            [&]
            {
                LogNotice(notice, messageType, sensitive);
                m_owner->HandleNoticeCB(notice, messageType, sensitive);
            });
}

void ClientIfcImpl::LogNotice(const std::wstring& notice, int messageType, bool sensitive)
{
    const std::string verbose = CAppLog::IsLogVerboseMessage(VerboseComponent, VerboseLevel);
    if (verbose.empty())
        return;
    // A sensitive notice never reaches the log in clear. A text that does not convert is
    // logged as empty rather than handed to the formatter as a null pointer.
    std::optional<std::string> text;
    if (!sensitive)
        text = wendral::WideToAnsi(notice);
    const char* shown = sensitive ? "****" : (text ? text->c_str() : "");
    CAppLog::LogVerboseMessage("ClientIfcImpl::NoticeCB", ClientIfcFile, __LINE__, LOG_INFO,
                               verbose, VerboseLevel, "Message type '%d', Notice '%s'", messageType,
                               shown);
}

void ClientIfcImpl::ExitNoticeCB(const std::wstring& notice, int returnCode)
{
    Guarded("ClientIfcImpl::ExitNoticeCB",
            [&]
            {
                const std::string verbose =
                    CAppLog::IsLogVerboseMessage(VerboseComponent, VerboseLevel);
                if (!verbose.empty())
                {
                    const std::optional<std::string> text = wendral::WideToAnsi(notice);
                    CAppLog::LogVerboseMessage("ClientIfcImpl::ExitNoticeCB", ClientIfcFile,
                                               __LINE__, LOG_INFO, verbose, VerboseLevel,
                                               "Return code '%d', Notice '%s'", returnCode,
                                               text ? text->c_str() : "");
                }
                m_owner->HandleExitNoticeCB(notice, returnCode);
            });
}

void ClientIfcImpl::ServiceReadyCB()
{
    Guarded("ClientIfcImpl::ServiceReadyCB", [this] { m_owner->HandleServiceReadyCB(); });
}

void ClientIfcImpl::UserPromptCB(ConnectPromptInfo& prompt)
{
    Guarded("ClientIfcImpl::UserPromptCB", [&] { m_owner->HandleUserPromptCB(prompt); });
}

void ClientIfcImpl::WMHintCB(int hint, int detail)
{
    Guarded("ClientIfcImpl::WMHintCB", [&] { m_owner->HandleWMHintCB(hint, detail); });
}

void ClientIfcImpl::DefaultHostCB(const std::wstring& host)
{
    Guarded("ClientIfcImpl::DefaultHostCB", [&] { m_owner->HandleDefaultHostCB(host); });
}

void ClientIfcImpl::CertBlockedCB(const std::wstring& server)
{
    Guarded("ClientIfcImpl::CertBlockedCB", [&] { m_owner->HandleCertBlockedCB(server); });
}

void ClientIfcImpl::CertWarningCB(const std::wstring& server, std::vector<std::wstring>& errors,
                                  bool allowImport)
{
    Guarded("ClientIfcImpl::CertWarningCB",
            [&] { m_owner->HandleCertWarningCB(server, errors, allowImport); });
}

void ClientIfcImpl::EventAvailable()
{
    m_owner->HandleEventAvailable(); // allocates nothing and throws nothing
}
