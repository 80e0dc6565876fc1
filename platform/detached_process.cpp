#include "platform/detached_process.h"

#include <csignal>
#include <spawn.h>

extern char** environ;

namespace vc::platform {

namespace {

// Owns the spawn attributes and file actions of one start.
class SpawnSetup {
public:
    SpawnSetup()
    {
        m_ready = posix_spawnattr_init(&m_attributes) == 0;
        m_ready = posix_spawn_file_actions_init(&m_actions) == 0 && m_ready;
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&m_actions);
        posix_spawnattr_destroy(&m_attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    int configure(const std::string& workingDirectory)
    {
        if (!m_ready)
            return ENOMEM;
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGCHLD);
        if (int error = posix_spawnattr_setsigmask(&m_attributes, &none))
            return error;
        if (int error = posix_spawnattr_setsigdefault(&m_attributes, &defaults))
            return error;
        if (int error = posix_spawnattr_setflags(&m_attributes,
                                                 POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF))
            return error;
        return posix_spawn_file_actions_addchdir_np(&m_actions, workingDirectory.c_str());
    }

    const posix_spawnattr_t* attributes() const { return &m_attributes; }
    const posix_spawn_file_actions_t* actions() const { return &m_actions; }

private:
    bool m_ready = false;
    posix_spawnattr_t m_attributes;
    posix_spawn_file_actions_t m_actions;
};

} // namespace

bool spawnDetached(const std::string& executable, const std::vector<std::string>& arguments,
                   const std::string& workingDirectory, int* error, pid_t* pid)
{
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    SpawnSetup setup;
    int result = setup.configure(workingDirectory);
    pid_t child = -1;
    if (result == 0)
        result = posix_spawn(&child, executable.c_str(), setup.actions(), setup.attributes(), argv.data(), environ);
    if (result != 0) {
        if (error)
            *error = result;
        return false;
    }
    if (pid)
        *pid = child;
    return true;
}

} // namespace vc::platform
