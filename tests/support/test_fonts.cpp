// Every test program, and every program a test starts, sees only the font
// files named in tests/fonts (DejaVu, or with VC_TEST_FONTS=noto the wider
// Noto Sans) and no desktop session: a desktop's platform theme would bring
// its own fonts and style. Set before main, ahead of the first fontconfig
// call.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

bool desktopVariable(const std::string& name)
{
    return name == "XDG_CURRENT_DESKTOP" || name == "XDG_SESSION_DESKTOP" || name == "DESKTOP_SESSION"
        || name == "GNOME_DESKTOP_SESSION_ID" || name.rfind("KDE_", 0) == 0 || name == "QT_QPA_PLATFORMTHEME"
        || name == "QT_STYLE_OVERRIDE";
}

void clearDesktopSession()
{
    std::vector<std::string> names;
    for (char** entry = environ; *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        const std::string name = equals ? std::string(*entry, size_t(equals - *entry)) : std::string(*entry);
        if (desktopVariable(name))
            names.push_back(name);
    }
    for (const std::string& name : names)
        unsetenv(name.c_str());
}

[[gnu::constructor]] void pinTestFonts()
{
    const char* set = std::getenv("VC_TEST_FONTS");
    const bool noto = set && std::strcmp(set, "noto") == 0;
    setenv("FONTCONFIG_FILE", noto ? VC_SOURCE_DIR "/tests/fonts/noto.conf" : VC_SOURCE_DIR "/tests/fonts/dejavu.conf", 1);
    clearDesktopSession();
}

} // namespace
