// A test that CTest gives one of the X servers of scripts/x-servers (a
// "displays" resource, "id:d<number>") runs on that server, and so do the
// programs it starts. Set before main, ahead of the first connection.
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[gnu::constructor]] void takeGivenDisplay()
{
    const char* count = std::getenv("CTEST_RESOURCE_GROUP_COUNT");
    if (!count)
        return;
    for (int group = 0; group < std::atoi(count); ++group) {
        const std::string prefix = "CTEST_RESOURCE_GROUP_" + std::to_string(group);
        const char* type = std::getenv(prefix.c_str());
        const char* given = std::getenv((prefix + "_DISPLAYS").c_str());
        if (!type || std::strcmp(type, "displays") != 0 || !given || std::strncmp(given, "id:d", 4) != 0)
            continue;
        const std::string number(given + 4, std::strcspn(given + 4, ","));
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return;
    }
}

} // namespace
