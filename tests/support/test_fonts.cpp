// Every test program, and every program a test starts, sees only the fonts of
// tests/fonts: DejaVu, or with VC_TEST_FONTS=noto the wider Noto Sans. Set
// before main, ahead of the first fontconfig call.
#include <cstdlib>
#include <cstring>

namespace {

[[gnu::constructor]] void pinTestFonts()
{
    const char* set = std::getenv("VC_TEST_FONTS");
    const bool noto = set && std::strcmp(set, "noto") == 0;
    setenv("FONTCONFIG_FILE", noto ? VC_SOURCE_DIR "/tests/fonts/noto.conf" : VC_SOURCE_DIR "/tests/fonts/dejavu.conf", 1);
}

} // namespace
