#pragma once

// Starting and waiting for the update helper and other programs in the
// update tests.
#include <chrono>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// In a forked child: becomes the program.
[[noreturn]] inline void execProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

// Starts a program with extra environment variables; returns its pid.
inline pid_t startProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                          const std::vector<std::pair<std::string, std::string>>& environment = {})
{
    const pid_t child = fork();
    if (child == 0) {
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        execProgram(program, arguments);
    }
    return child;
}

// The exit code, -9 for SIGKILL (other signals: minus their number), or
// -1000 when the program did not end in time (it is then killed).
inline int waitForExit(pid_t child, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        if (std::chrono::steady_clock::now() > end) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1000;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

inline int runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::vector<std::pair<std::string, std::string>>& environment = {})
{
    return waitForExit(startProgram(program, arguments, environment));
}

// Runs a program without the named environment variables, its standard
// output going to a file; returns what waitForExit returns.
inline int runProgramWithOutput(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                const std::vector<std::string>& removedVariables, const std::filesystem::path& output)
{
    const pid_t child = fork();
    if (child == 0) {
        const int file = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (file < 0 || dup2(file, STDOUT_FILENO) < 0)
            _exit(126);
        for (const std::string& name : removedVariables)
            unsetenv(name.c_str());
        execProgram(program, arguments);
    }
    return waitForExit(child);
}

// Polls every 2 ms until the condition holds; false when the limit passed first.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline bool waitForPath(const std::filesystem::path& path, std::chrono::milliseconds limit)
{
    return waitUntil([&] { return std::filesystem::exists(path); }, limit);
}

// A stand-in for the program that handed an update over: runs until
// release() or destruction.
class StubApplication {
public:
    StubApplication()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[1]);
            char byte;
            (void)!read(fds[0], &byte, 1);
            _exit(0);
        }
        close(fds[0]);
        m_release = fds[1];
    }
    ~StubApplication() { release(); }
    StubApplication(const StubApplication&) = delete;
    StubApplication& operator=(const StubApplication&) = delete;

    pid_t pid() const { return m_pid; }
    void release()
    {
        if (m_release >= 0) {
            close(m_release);
            m_release = -1;
            waitpid(m_pid, nullptr, 0);
        }
    }

private:
    pid_t m_pid = -1;
    int m_release = -1;
};
