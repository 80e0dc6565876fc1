// Exits with threads still running whose dynamic TLS blocks start 16 bytes
// into a page, the layout the sanitizer runtime's __tls_get_addr hook takes
// for an old glibc header. Prints how many blocks start there; with "leak"
// it also leaks one allocation, which the leak check must still report.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr int kThreads = 8;
std::atomic<int> started {0};
std::atomic<int> onHeaderOffset {0};

void touchTls(long* (*counter)())
{
    if (reinterpret_cast<std::uintptr_t>(counter()) % 4096 == 16)
        ++onHeaderOffset;
    ++started;
    for (;;)
        pause();
}

// The only pointer to the block is dropped before the frame returns.
[[gnu::noinline]] void leakOneBlock()
{
    void* volatile block = std::malloc(4321);
    std::memset(block, 1, 4321);
    block = nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    void* module = dlopen(LEAK_CHECK_TLS_MODULE, RTLD_NOW);
    if (!module) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto counter = reinterpret_cast<long* (*)()>(dlsym(module, "threadCounter"));
    for (int i = 0; i < kThreads; ++i)
        std::thread(touchTls, counter).detach();
    while (started < kThreads)
        std::this_thread::yield();
    if (argc > 1 && std::strcmp(argv[1], "leak") == 0)
        leakOneBlock();
    std::printf("on header offset: %d\n", onHeaderOffset.load());
    std::fflush(stdout);
    std::exit(0);
}
