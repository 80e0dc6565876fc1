// A small program that the update tests start:
//   update_test_child echo <file> <arguments...>: after 300 ms writes its
//     working directory, session id and each argument, each ended by NUL, to
//     <file>.tmp and renames it to <file>;
//   update_test_child sleep <milliseconds>: sleeps, then exits.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "sleep") == 0) {
        ::usleep(useconds_t(std::atoi(argv[2])) * 1000);
        return 0;
    }
    if (argc < 3 || std::strcmp(argv[1], "echo") != 0)
        return 2;
    ::usleep(300 * 1000);
    const std::string temporary = std::string(argv[2]) + ".tmp";
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out)
        return 1;
    char folder[4096];
    if (!::getcwd(folder, sizeof folder))
        folder[0] = '\0';
    std::fwrite(folder, 1, std::strlen(folder) + 1, out);
    const std::string session = std::to_string(::getsid(0));
    std::fwrite(session.c_str(), 1, session.size() + 1, out);
    for (int k = 3; k < argc; ++k)
        std::fwrite(argv[k], 1, std::strlen(argv[k]) + 1, out);
    std::fclose(out);
    return std::rename(temporary.c_str(), argv[2]) == 0 ? 0 : 1;
}
