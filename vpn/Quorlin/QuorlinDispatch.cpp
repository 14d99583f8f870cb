// UI event dispatch: OnEventNotify routes the host's events to the module's actions.
#include "vpn/Quorlin/Quorlin.h"

void CVpnQuorlin::OnEventNotify(const std::string& /*text*/)
{
    CLockHolder lock(m_lock);
}
