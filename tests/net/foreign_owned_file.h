#pragma once

// A file whose rights this thread cannot change: it belongs to another user,
// and the thread runs without the right to override file ownership for as
// long as the object lives. Capabilities are per thread on Linux, so other
// threads of the test keep theirs. Needs root (to give the file away);
// elsewhere available() is false and the caller skips.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace nettest {

class ForeignOwnedFile {
public:
    static bool available() { return geteuid() == 0; }

    explicit ForeignOwnedFile(const QString& path)
    {
        const QByteArray native = QFile::encodeName(path);
        if (::chown(native.constData(), kNobody, kNobody) != 0 || !readCapabilities())
            return;
        __user_cap_data_struct dropped[2] = {m_saved[0], m_saved[1]};
        dropped[CAP_TO_INDEX(CAP_FOWNER)].effective &= ~CAP_TO_MASK(CAP_FOWNER);
        m_dropped = writeCapabilities(dropped);
    }
    ~ForeignOwnedFile()
    {
        if (m_dropped)
            writeCapabilities(m_saved);
    }
    ForeignOwnedFile(const ForeignOwnedFile&) = delete;
    ForeignOwnedFile& operator=(const ForeignOwnedFile&) = delete;

    // Whether the file now refuses this thread's change of its rights.
    bool holds() const { return m_dropped; }

private:
    static constexpr uid_t kNobody = 65534;

    bool readCapabilities()
    {
        __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(SYS_capget, &header, m_saved) == 0;
    }
    static bool writeCapabilities(__user_cap_data_struct* data)
    {
        __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(SYS_capset, &header, data) == 0;
    }

    __user_cap_data_struct m_saved[2] {};
    bool m_dropped = false;
};

} // namespace nettest
