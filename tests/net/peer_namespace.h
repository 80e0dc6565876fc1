#pragma once

// For tests run by with-private-network: sockets opened while a
// PeerNamespace is alive belong to the "vcpeer" network namespace (10.77.0.2)
// and stay there after it ends.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>

namespace nettest {

inline bool inPrivateNetwork()
{
    const char* flag = std::getenv("VC_PRIVATE_NETWORK");
    return flag && flag[0] == '1';
}

class PeerNamespace {
public:
    PeerNamespace()
        : m_own(open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC))
    {
        const int peer = open("/run/netns/vcpeer", O_RDONLY | O_CLOEXEC);
        m_entered = m_own >= 0 && peer >= 0 && setns(peer, CLONE_NEWNET) == 0;
        if (peer >= 0)
            close(peer);
    }
    ~PeerNamespace()
    {
        if (m_entered && setns(m_own, CLONE_NEWNET) != 0)
            std::abort();
        if (m_own >= 0)
            close(m_own);
    }
    PeerNamespace(const PeerNamespace&) = delete;
    PeerNamespace& operator=(const PeerNamespace&) = delete;
    bool entered() const { return m_entered; }

private:
    int m_own;
    bool m_entered = false;
};

} // namespace nettest
