#include "platform/process_probe.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>

namespace vc::platform {

namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

// Reads a small /proc file whole; empty when it cannot be read.
std::string readProcFile(const std::string& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return {};
    std::string text;
    char block[512];
    for (;;) {
        const ssize_t count = ::read(descriptor, block, sizeof block);
        if (count <= 0 || text.size() > 4096)
            break;
        text.append(block, std::size_t(count));
    }
    ::close(descriptor);
    return text;
}

bool isZombie(std::uint32_t pid)
{
    const std::string stat = readProcFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size())
        return false;
    const char state = stat[close + 2];
    return state == 'Z' || state == 'X';
}

bool parsePid(const char* name, std::uint64_t* pid)
{
    if (*name == '\0')
        return false;
    std::uint64_t value = 0;
    for (const char* at = name; *at; ++at) {
        if (*at < '0' || *at > '9' || value > (UINT64_MAX - 9) / 10)
            return false;
        value = value * 10 + std::uint64_t(*at - '0');
    }
    *pid = value;
    return true;
}

std::string baseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

enum class Match { No, Yes, Unknown };

Match processRunsImage(const std::string& pidText, const std::string& imagePath)
{
    const std::string link = "/proc/" + pidText + "/exe";
    char buffer[4097];
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    if (length < 0) {
        if (errno != EACCES && errno != EPERM)
            return Match::No;
        // Command names are cut to 15 bytes.
        std::string command = readProcFile("/proc/" + pidText + "/comm");
        if (!command.empty() && command.back() == '\n')
            command.pop_back();
        return !command.empty() && baseName(imagePath).starts_with(command) ? Match::Unknown : Match::No;
    }
    std::string_view target(buffer, std::size_t(length));
    if (target == imagePath)
        return Match::Yes;
    if (target.ends_with(kDeletedSuffix)) {
        target.remove_suffix(kDeletedSuffix.size());
        if (target == imagePath)
            return Match::Yes;
    }
    return Match::No;
}

} // namespace

bool isProcessAlive(std::uint32_t pid)
{
    if (pid == 0 || pid > std::uint32_t(INT32_MAX))
        return false;
    if (::kill(pid_t(pid), 0) != 0)
        return errno == EPERM;
    return !isZombie(pid);
}

bool isImageRunning(const std::string& imagePath, std::uint64_t excludedPid)
{
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return true;
    bool running = false;
    while (const dirent* entry = ::readdir(proc)) {
        std::uint64_t pid = 0;
        if (!parsePid(entry->d_name, &pid) || pid == excludedPid)
            continue;
        if (processRunsImage(entry->d_name, imagePath) != Match::No && !isZombie(std::uint32_t(pid))) {
            running = true;
            break;
        }
    }
    ::closedir(proc);
    return running;
}

} // namespace vc::platform
