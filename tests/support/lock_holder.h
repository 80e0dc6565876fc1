/*
 * Forks a child that tries the lock, reports the result over one pipe and then blocks on a second.
 * The constructor waits for that report, and the destructor sends the byte that lets the child
 * unlock and exit, then reaps it.
 */
#pragma once

#include <QLockFile>
#include <QString>

#include <sys/wait.h>
#include <unistd.h>

// Another process that holds a lock file (a QLockFile, as a second program
// instance would) until this object is destroyed.
class LockHolder {
public:
    explicit LockHolder(const QString& lockPath)
    {
        int ready[2];
        int release[2];
        if (pipe(ready) != 0)
            return;
        if (pipe(release) != 0) {
            close(ready[0]);
            close(ready[1]);
            return;
        }
        m_child = fork();
        if (m_child == 0) {
            close(ready[0]);
            close(release[1]);
            QLockFile lock(lockPath);
            // A zero timeout means no waiting: a lock already taken elsewhere gives '0', and
            // held() is false.
            const char held = lock.tryLock(0) ? '1' : '0';
            (void)!write(ready[1], &held, 1);
            char done;
            (void)!read(release[0], &done, 1);
            lock.unlock();
            _exit(0);
        }
        // With this copy open, the read below would never see end of file if the child died before
        // reporting.
        close(ready[1]);
        close(release[0]);
        m_release = release[1];
        char held = '0';
        m_held = m_child > 0 && read(ready[0], &held, 1) == 1 && held == '1';
        close(ready[0]);
    }

    ~LockHolder()
    {
        if (m_release >= 0) {
            (void)!write(m_release, "x", 1);
            close(m_release);
        }
        if (m_child > 0) {
            int status = 0;
            waitpid(m_child, &status, 0);
        }
    }

    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool held() const { return m_held; }

private:
    pid_t m_child = -1;
    int m_release = -1;
    bool m_held = false;
};
