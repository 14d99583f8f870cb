// ConnectPromptInfo's answers to the API: stored in the prompt and recorded.
#include "platform/vpnapi/VpnData.h"

#include "platform/vpnapi/VpnApiSimImpl.h"

// Each setter changes the prompt before calling Record, so an observer run from there already
// reads the new value; entries live in an owning list, with a parallel view of raw pointers in
// display order.
ConnectPromptInfo::ConnectPromptInfo() = default;
ConnectPromptInfo::~ConnectPromptInfo() = default;

void ConnectPromptInfo::setUseEnrollmentCA(bool use)
{
    m_useEnrollmentCA = use;
    VpnApiSim::Instance().impl().Record(ApiCall{"setUseEnrollmentCA", {use}, {}, {}});
}

void ConnectPromptInfo::setCanceled(bool canceled)
{
    m_canceled = canceled;
    VpnApiSim::Instance().impl().Record(ApiCall{"setCanceled", {canceled}, {}, {}});
}

void ConnectPromptInfo::setResponseError(int code)
{
    m_responseError = code;
    VpnApiSim::Instance().impl().Record(ApiCall{"setResponseError", {std::int64_t{code}}, {}, {}});
}

PromptEntry* ConnectPromptInfo::AddEntry(std::optional<PromptEntry> entry)
{
    // Nulls go into the view only: adding A, null, B gives a list of three, while
    // countPromptEntry() returns 2.
    if (!entry)
    {
        m_view.push_back(nullptr);
        return nullptr;
    }
    // Each entry has its own heap allocation, so pointers in m_view and those returned earlier
    // stay valid when m_entries reallocates.
    m_entries.push_back(std::make_unique<PromptEntry>(std::move(*entry)));
    m_view.push_back(m_entries.back().get());
    return m_view.back();
}
