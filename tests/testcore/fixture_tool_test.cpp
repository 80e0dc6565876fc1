// The fixture tool as users and scripts run it: the demo game, the fixture
// set with its digests, patches that rebuild their target and archives that
// hold the game.
#include "core_harness.h"
#include "testcore/ram_map.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace {

std::string tool()
{
    return std::string(VC_BIN_DIR) + "/vcstandin-fixture";
}

struct Result {
    int status;
    std::string output;
};

// The arguments go to a shell as they are, so a space separates them. The status is the tool's
// exit code, or -1 if the pipe can't be opened or the tool doesn't exit normally. Error output is
// thrown away.
Result runTool(const std::string& arguments)
{
    FILE* pipe = ::popen((tool() + " " + arguments + " 2>/dev/null").c_str(), "r");
    Result result {-1, {}};
    if (!pipe)
        return result;
    char buffer[4096];
    size_t n = 0;
    // Reads to the end before pclose(), which waits for the tool; a tool still writing to a full
    // pipe would never finish. Appending by count keeps zero bytes.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A file that can't be opened gives an empty vector and no error.
std::vector<uint8_t> readAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Used for the checksum commands, which print the digest, then spaces, then the path. Only the
// first line is read, and a command without output gives an empty string.
std::string firstWordOf(const std::string& command)
{
    Result r {-1, {}};
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[256] = {};
    if (pipe && std::fgets(buffer, sizeof buffer, pipe))
        r.output = buffer;
    if (pipe)
        ::pclose(pipe);
    return r.output.substr(0, r.output.find(' '));
}

class FixtureTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp() writes the final name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/vcstandin-fixtures-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }

    std::string dir;
};

// Applies an IPS patch the way the format defines it.
std::vector<uint8_t> applyIps(std::vector<uint8_t> data, const std::vector<uint8_t>& patch)
{
    // Skips the five letters "PATCH". Records follow until the letters "EOF".
    size_t at = 5;
    while (at + 3 <= patch.size() && !(patch[at] == 'E' && patch[at + 1] == 'O' && patch[at + 2] == 'F')) {
        // The offset has three bytes and the length two, high byte first: 00 01 02 00 03 means
        // three bytes at offset 258.
        const size_t offset = size_t(patch[at]) << 16 | size_t(patch[at + 1]) << 8 | patch[at + 2];
        const size_t length = size_t(patch[at + 3]) << 8 | patch[at + 4];
        at += 5;
        // A record may reach past the end of the base file; the gap is filled with zeros.
        if (data.size() < offset + length)
            data.resize(offset + length);
        std::copy(patch.begin() + long(at), patch.begin() + long(at + length), data.begin() + long(offset));
        at += length;
    }
    return data;
}

// Reads a BPS number, seven bits at a time from the low end, and moves at past it. The top bit
// marks the last byte.
uint64_t readVarint(const std::vector<uint8_t>& patch, size_t& at)
{
    uint64_t value = 0, shift = 1;
    for (;;) {
        const uint8_t byte = patch[at++];
        value += (byte & 0x7F) * shift;
        if (byte & 0x80)
            return value;
        shift <<= 7;
        // Adding the shift gives each number a single encoding: 127 is the byte FF, and 128 is 00
        // 80, where the first byte adds nothing and this line adds 128.
        value += shift;
    }
}

// Applies the SourceRead and TargetRead actions of a BPS patch.
std::vector<uint8_t> applyBps(const std::vector<uint8_t>& source, const std::vector<uint8_t>& patch)
{
    // Skips the four-byte signature. The source size is read only to get past it.
    size_t at = 4;
    readVarint(patch, at);
    const uint64_t targetSize = readVarint(patch, at);
    // C++17 evaluates the right side first, so at is already behind the length number when the
    // metadata length is added to it.
    at += readVarint(patch, at);
    std::vector<uint8_t> target;
    // The last 12 bytes are three CRC32 values and hold no actions.
    while (target.size() < targetSize && at < patch.size() - 12) {
        // The low two bits choose the action and the rest is the length less one. Command 12
        // copies four bytes from the source, and 13 takes four from the patch.
        const uint64_t command = readVarint(patch, at);
        const uint64_t length = (command >> 2) + 1;
        for (uint64_t i = 0; i < length; ++i) {
            if ((command & 3) == 0)
                target.push_back(source[target.size()]);
            else
                target.push_back(patch[at++]);
        }
    }
    return target;
}

// Returns an empty vector if the archive can't be opened or has no such member. The search runs on
// after a match, so the last member of that name wins.
std::vector<uint8_t> extract(const std::string& path, const std::string& member)
{
    std::vector<uint8_t> data;
    archive* reader = archive_read_new();
    archive_read_support_format_all(reader);
    archive_read_support_filter_all(reader);
    if (archive_read_open_filename(reader, path.c_str(), 65536) == ARCHIVE_OK) {
        archive_entry* entry = nullptr;
        while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
            if (member != archive_entry_pathname(entry))
                continue;
            data.resize(size_t(archive_entry_size(entry)));
            archive_read_data(reader, data.data(), data.size());
        }
    }
    archive_read_free(reader);
    return data;
}

TEST_F(FixtureTool, HelpAndErrors)
{
    const Result help = runTool("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("demo <path>"), std::string::npos);
    EXPECT_NE(help.output.find("--family md|sms|gg|sg|pico|32x|firecore"), std::string::npos);
    // A missing or unknown command must end with status 2, a known command with a bad option value
    // with status 1.
    EXPECT_EQ(runTool("").status, 2);
    EXPECT_EQ(runTool("frobnicate").status, 2);
    EXPECT_EQ(runTool("rom " + dir + "/x.md --family nes").status, 1);
    EXPECT_EQ(runTool("rom " + dir + "/x.md --flags save-ram,bogus").status, 1);
}

TEST_F(FixtureTool, DemoGameHasAValidHeaderAndSaveRam)
{
    const std::string path = dir + "/demo.md";
    const Result result = runTool("demo " + path);
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.output.substr(0, 32), firstWordOf("md5sum " + path));
    // The output starts with 32 characters of MD5 and two separators, so the SHA-256 begins at
    // position 34.
    EXPECT_EQ(result.output.substr(34, 64), firstWordOf("sha256sum " + path));
    const std::vector<uint8_t> rom = readAll(path);
    ASSERT_GE(rom.size(), 0x200u);
    EXPECT_EQ(std::string(rom.begin() + 0x100, rom.begin() + 0x10F), "SEGA MEGA DRIVE");

    CoreHarness core;
    ASSERT_TRUE(core.load(rom, "demo.md"));
    core.run(2);
    EXPECT_EQ(core.ram(vcstandin::ram::kChecksumOk), 1);
    size_t save = 0;
    EXPECT_NE(core.memory(VCORE_MEMORY_SAVE_RAM, &save), nullptr);
    EXPECT_EQ(save, 8192u);
    EXPECT_EQ(core.query("family"), "md");
}

TEST_F(FixtureTool, SetCoversFamiliesFlagsLayoutsPatchesAndArchives)
{
    const Result result = runTool("set " + dir);
    ASSERT_EQ(result.status, 0);
    std::map<std::string, std::string> sha;
    std::istringstream lines(result.output);
    std::string md5, digest, name;
    // Each line holds three words, so names must not contain spaces. The map is keyed by name, and
    // a repeated name would make the count of 30 below fall short.
    while (lines >> md5 >> digest >> name)
        sha[name] = digest;
    EXPECT_EQ(readAll(dir + "/manifest.txt").size(), result.output.size());
    EXPECT_EQ(sha.size(), 7u + 12u + 3u + 2u + 4u + 2u);
    // Looking up a missing name with [] would add an empty entry, so the size is checked before
    // this.
    EXPECT_EQ(sha["family-gg.gg"], firstWordOf("sha256sum " + dir + "/family-gg.gg"));

    const struct {
        const char* file;
        const char* family;
    } families[] = {{"family-md.md", "md"},     {"family-sms.sms", "sms"}, {"family-gg.gg", "gg"},
                    {"family-sg.sg", "sg"},     {"family-pico.pco", "pico"}, {"family-32x.32x", "32x"},
                    {"family-firecore.atf", "firecore"}, {"layout-swapped.bin", "md"}, {"layout-smd.smd", "md"}};
    for (const auto& f : families) {
        // A new harness per file: its destructor unloads the game and resets the module before the
        // next one is loaded.
        CoreHarness core;
        ASSERT_TRUE(core.load(readAll(dir + "/" + f.file), f.file)) << f.file;
        core.run(1);
        EXPECT_EQ(core.query("family"), f.family) << f.file;
        EXPECT_EQ(core.ram(vcstandin::ram::kChecksumOk), 1) << f.file;
    }

    const std::vector<uint8_t> base = readAll(dir + "/patch-base.md");
    const std::vector<uint8_t> expected = readAll(dir + "/patch-expected.md");
    // If the two files were equal, a patch that changes nothing would pass the checks below.
    ASSERT_NE(base, expected);
    EXPECT_EQ(applyIps(base, readAll(dir + "/patch-base.ips")), expected);
    EXPECT_EQ(applyBps(base, readAll(dir + "/patch-base.bps")), expected);

    for (const char* archive : {"archive.zip", "archive.7z"})
        EXPECT_EQ(extract(dir + "/" + archive, "game.md"), readAll(dir + "/layout-plain.md")) << archive;
}

TEST_F(FixtureTool, DiscAndMp3Commands)
{
    const Result disc = runTool("disc " + dir + "/cd --sector 2352 --region e --32x --crlf --mp3 0.5");
    ASSERT_EQ(disc.status, 0);
    for (const char* name : {"track01.bin", "track02.mp3", "game.cue", "game.iso", "game.chd", "game.m3u"})
        EXPECT_NE(disc.output.find(dir + "/cd/" + name), std::string::npos) << name;
    const std::vector<uint8_t> data = readAll(dir + "/cd/track01.bin");
    ASSERT_EQ(data.size(), 16u * 2352);
    // A raw sector of 2352 bytes starts with 12 sync and 4 header bytes, so the disc's own data
    // begins at byte 16.
    EXPECT_EQ(std::string(data.begin() + 16, data.begin() + 30), "SEGADISCSYSTEM");
    EXPECT_EQ(data[16 + 0x20B], 0x64);
    EXPECT_EQ(std::string(data.begin() + 16 + 256, data.begin() + 16 + 264), "SEGA 32X");
    const std::vector<uint8_t> sheet = readAll(dir + "/cd/game.cue");
    EXPECT_EQ(std::string(sheet.begin(), sheet.end()),
              "FILE \"track01.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n"
              "FILE \"track02.mp3\" MP3\r\n  TRACK 02 AUDIO\r\n    INDEX 01 00:00:00\r\n");
    const std::vector<uint8_t> chd = readAll(dir + "/cd/game.chd");
    EXPECT_EQ(std::string(chd.begin(), chd.begin() + 8), "MComprHD");
    EXPECT_EQ(runTool("disc " + dir + "/x --sector 512").status, 1);

    ASSERT_EQ(runTool("mp3 " + dir + "/s.mp3 --silent-frames 3").status, 0);
    EXPECT_EQ(readAll(dir + "/s.mp3").size(), 3u * 96);
    EXPECT_EQ(runTool("mp3 " + dir + "/t.mp3 --seconds 0").status, 1);
}

TEST_F(FixtureTool, RomOptionsReachTheToyHeader)
{
    ASSERT_EQ(runTool("rom " + dir + "/g.sms --family sms --flags save-ram,rtc --save-ram-size 2048 --rate 48000 "
                      "--video h32 --timing pal")
                  .status,
              0);
    CoreHarness core;
    ASSERT_TRUE(core.load(readAll(dir + "/g.sms"), "g.sms"));
    size_t save = 0, rtc = 0;
    // Called for the size alone; the returned pointer isn't needed.
    core.memory(VCORE_MEMORY_SAVE_RAM, &save);
    core.memory(VCORE_MEMORY_RTC, &rtc);
    EXPECT_EQ(save, 2048u);
    EXPECT_EQ(rtc, 16u);
    // load() fills hostAv when it succeeds, so these values can be checked without running a
    // frame.
    EXPECT_DOUBLE_EQ(core.hostAv.timing.sample_rate, 48000.0);
    EXPECT_DOUBLE_EQ(core.hostAv.timing.fps, 50.0);
    EXPECT_EQ(core.hostAv.geometry.base_height, 224u);

    ASSERT_EQ(runTool("rom " + dir + "/n.md --no-toy-header --layout smd --bad-checksum").status, 0);
    CoreHarness plain;
    ASSERT_TRUE(plain.load(readAll(dir + "/n.md"), "n.md"));
    plain.run(1);
    // ram() also gives 0 when there is no memory to read. The value 3 in the next check shows that
    // the memory is there and the game ran in spite of its bad checksum.
    EXPECT_EQ(plain.ram(vcstandin::ram::kChecksumOk), 0);
    EXPECT_EQ(plain.ram(vcstandin::ram::kLives), 3);
}

} // namespace
