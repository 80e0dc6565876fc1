// Preloaded into a program (LD_PRELOAD): read(2) fails with EIO on every file
// named journal.txt, as on a failing disk; every other read goes through.
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <string_view>
#include <unistd.h>

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);

bool readsAJournal(int descriptor)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target);
    return length > 0 && std::string_view(target, std::size_t(length)).ends_with("/journal.txt");
}

} // namespace

extern "C" ssize_t read(int descriptor, void* buffer, size_t count)
{
    static const auto real = reinterpret_cast<ReadFunction>(::dlsym(RTLD_NEXT, "read"));
    if (readsAJournal(descriptor)) {
        errno = EIO;
        return -1;
    }
    return real(descriptor, buffer, count);
}
