#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vcstandin {

// One decoded cheat: a write the machine repeats after every frame.
struct CheatWrite {
    enum class Kind { Byte, Word, None };
    Kind kind = Kind::None;
    uint32_t offset = 0; // byte: native RAM offset; word: logical RAM offset
    uint16_t value = 0;
};

// The cheat codes as the host sent them. Raw RAM codes are decoded to
// agree with the host's makeRamCheatCode; Game Genie and Action Replay
// codes and other addresses are kept for the log and change nothing.
class CheatList {
public:
    void reset() { m_codes.clear(); }
    void set(unsigned index, bool enabled, const char* code, bool megaDriveRam);

    struct Entry {
        unsigned index;
        bool enabled;
        std::string code;
        CheatWrite write;
    };
    const std::vector<Entry>& entries() const { return m_codes; }
    // "index code -> decoded" lines for vcstandin_query("cheats").
    std::string describe() const;

    static CheatWrite decode(const std::string& code, bool megaDriveRam);

private:
    std::vector<Entry> m_codes;
};

} // namespace vcstandin
