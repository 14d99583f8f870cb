// The notification popup (connection-state changes and informational notices).
#include "vpn/Quorlin/Quorlin.h"

void CVpnQuorlin::ShowNotification(const std::string& /*text*/, bool /*sensitive*/) {}
