// The extension entry points of this stage, the identity tags and the
// queries of the test controls API.
#include "testcore/standin_core.h"

#include "testcore/programs.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vcstandin {

namespace {

// Lower-case hexadecimal, two digits a byte.
std::string hexBytes(const uint8_t* bytes, size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (size_t k = 0; k < size; ++k) {
        // The high nibble goes first, so the byte 0x3A becomes "3a" and the text reads in memory
        // order.
        text += kDigits[bytes[k] >> 4];
        text += kDigits[bytes[k] & 15];
    }
    return text;
}

// These tags are what the ABI queries answer when no control is active. tagAnswer returns them by
// pointer without a copy, which works because string literals live as long as the program.
constexpr const char* kRecordingAbi = "vcstandin-recording-v1";
constexpr const char* kNetworkStateAbi = "vcstandin-network-v1";
// The tag of the one core build whose backup RAM the host manages.
constexpr const char* kBatteryStateAbi = "vimocorvisio-gpx-f27655b-battery-v1";

// The internal backup RAM and the RAM cartridge; each ends in a 32-byte
// format block.
constexpr size_t kBramSizes[2] = {8192, 65536};
// Same order as kBramSizes: one index picks the size, the name and the image in m_bram, so the two
// arrays must change together.
constexpr const char* kBramNames[2] = {"vcstandin-internal", "vcstandin-cart"};
constexpr size_t kBramFormatSize = 32;
// The extra element holds the terminator. Copies take only kBramFormatSize characters, so the
// terminator does not reach an image. A text longer than 32 characters would not compile, and a
// shorter one would be padded with zero bytes.
constexpr char kBramFormat[kBramFormatSize + 1] = "VC-TOY BACKUP RAM FORMAT 0001 __";
// The largest image a host takes into a start state.
constexpr size_t kBramRawMax = 1048576;

// Returns the full length of the answer even when the copy was cut, so a caller sees truncation by
// a result not below capacity. With "0x1F" and a capacity of 4, out receives "0x1" plus the
// terminator and the result is 4. A null out just asks for the length.
int copyAnswer(const std::string& answer, char* out, size_t capacity)
{
    if (out && capacity) {
        // One byte is kept for the terminator. The check for a non-zero capacity above keeps this
        // subtraction from wrapping round.
        const size_t n = std::min(answer.size(), capacity - 1);
        std::memcpy(out, answer.data(), n);
        out[n] = '\0';
    }
    return int(answer.size());
}

} // namespace

// ---- identity and hardware facts ---------------------------------------

const char* StandInCore::tagAnswer(ControlKey key, const char* fallback, std::string& storage)
{
    // Without an active control the caller's fallback goes out unchanged and storage is not
    // touched.
    if (!m_controls.active(key))
        return fallback;
    const std::string& text = m_controls.value(key).text;
    // The control text "null" stands for a null pointer and "empty" for a string of length zero,
    // since neither could be told apart from an ordinary tag otherwise. Other texts are answered
    // as they are.
    if (text == "null")
        return nullptr;
    // The text is copied into a member owned by the core, so the pointer does not depend on the
    // control's own string. It holds until the same storage is written again, which is why each
    // tag query passes its own slot of m_tagStorage.
    storage = text == "empty" ? std::string() : text;
    return storage.c_str();
}

const char* StandInCore::recordingAbi()
{
    syncFrame();
    const char* tag = tagAnswer(ControlKey::RecordingAbi, kRecordingAbi, m_tagStorage[0]);
    m_log.write("retro_vimocorvisio_recording_abi -> %s", tag ? tag : "null");
    return tag;
}

const char* StandInCore::networkStateAbi()
{
    syncFrame();
    const char* tag = tagAnswer(ControlKey::NetworkStateAbi, kNetworkStateAbi, m_tagStorage[1]);
    m_log.write("retro_vimocorvisio_network_state_abi -> %s", tag ? tag : "null");
    return tag;
}

uint32_t StandInCore::coreFeatures()
{
    syncFrame();
    // These three bits are reported with or without a machine, while the ACTIVE bit needs a
    // running machine whose setup uses the 32X.
    uint32_t features = VCORE_FEATURE_32X | VCORE_FEATURE_FIRECORE | VCORE_FEATURE_MEGALD;
    if (m_machine && m_machine->setup().x32Active)
        features |= VCORE_FEATURE_32X_ACTIVE;
    // Clearing comes last so that the control can remove the ACTIVE bit as well as the fixed ones.
    // Its default of 0 inverts to all ones and removes nothing.
    features &= ~uint32_t(m_controls.number(ControlKey::FeaturesClear, 0));
    m_log.write("retro_vimocorvisio_core_features -> 0x%X", features);
    return features;
}

void StandInCore::setFirecoreDmcPcm(bool on)
{
    syncFrame();
    m_log.write("retro_vimocorvisio_set_firecore_dmc_pcm %d", on ? 1 : 0);
    // The setting is remembered even when no machine exists, and a machine that is already running
    // gets it at once.
    m_firecoreDmcPcm = on;
    if (m_machine)
        m_machine->setFirecoreDmcPcm(on);
}

int StandInCore::ym2612Backend()
{
    syncFrame();
    // A running machine answers with the engine recorded in its header, so a different value of
    // the option is not reported while it exists. The option decides only when there is no
    // machine.
    const int engine = m_machine ? int(m_machine->header.ym2612Engine) : int(m_options.choice(OptionKey::Ym2612));
    m_log.write("retro_vimocorvisio_ym2612_backend -> %d", engine);
    return engine;
}

int StandInCore::systemHw()
{
    syncFrame();
    int hw = m_machine ? m_machine->setup().systemHw : 0;
    // The override is applied after the machine's value, so it also works with no machine, where
    // the answer would be 0.
    if (m_controls.active(ControlKey::PeerSystemHw))
        hw = int(m_controls.number(ControlKey::PeerSystemHw));
    m_log.write("retro_vimocorvisio_system_hw -> %d", hw);
    return hw;
}

int StandInCore::smsIrataFlashActive()
{
    syncFrame();
    // The null test must stay first: the later conditions dereference m_machine and are skipped
    // when it is null. The header flag counts only for the Master System family.
    int active = m_machine && m_machine->setup().family == Family::MasterSystem
        && m_machine->setup().header.has(ToyHeader::kIrataFlash);
    // This control can only raise the answer to 1; it does not hide a mapper that the header
    // declares.
    if (m_controls.take(ControlKey::Irata))
        active = 1;
    m_log.write("retro_vimocorvisio_sms_irata_flash_active -> %d", active);
    return active;
}

bool StandInCore::jcart()
{
    syncFrame();
    // The flag by itself is not enough: the same header bit on a machine of another family gives
    // false.
    const bool present = m_machine && m_machine->setup().family == Family::MegaDrive
        && m_machine->setup().header.has(ToyHeader::kJCart);
    m_log.write("retro_vimocorvisio_jcart -> %d", present ? 1 : 0);
    return present;
}

int StandInCore::papriumActive()
{
    syncFrame();
    const int active = m_machine && m_machine->setup().header.has(ToyHeader::kPaprium) ? 1 : 0;
    m_log.write("retro_vimocorvisio_paprium_active -> %d", active);
    return active;
}

void StandInCore::setPapriumMusic(vcore_paprium_music_t callback, void* player)
{
    syncFrame();
    m_paprium.setCallback(callback, player);
}

unsigned StandInCore::megaldSides()
{
    syncFrame();
    const unsigned sides = m_laserDisc.sides();
    m_log.write("retro_vimocorvisio_megald_sides -> %u", sides);
    return sides;
}

unsigned StandInCore::megaldSide()
{
    syncFrame();
    // A count above 16 makes the side unanswerable, reported as all ones. A disc with 16 sides
    // still gives its current side, one with 17 gives 0xFFFFFFFF.
    const unsigned side = m_laserDisc.sides() > 16 ? 0xFFFFFFFFu : m_laserDisc.side();
    m_log.write("retro_vimocorvisio_megald_side -> %u", side);
    return side;
}

bool StandInCore::megaldSelectSide(unsigned index)
{
    syncFrame();
    const bool done = m_laserDisc.selectSide(index);
    // After a successful change the audio buffer is silenced but keeps its length, so samples from
    // before the change are not heard and code that relies on the buffer's size is not disturbed.
    // A refused index leaves the sound alone.
    if (done && m_machine)
        m_audio.assign(m_audio.size(), 0);
    return done;
}

int StandInCore::papriumCdActive()
{
    syncFrame();
    int active = m_machine && m_machine->setup().header.has(ToyHeader::kPapriumCd) ? 1 : 0;
    // Unlike the Irata control, this one replaces the answer in both directions, so it can also
    // report 0 for a game whose header has the flag.
    if (m_controls.active(ControlKey::PapriumCd))
        active = int(m_controls.number(ControlKey::PapriumCd));
    m_log.write("retro_vimocorvisio_paprium_cd_active -> %d", active);
    return active;
}

int StandInCore::preserveHeaderChecksum(const uint8_t* data, size_t size, uint16_t checksum)
{
    syncFrame();
    // The answer comes from the control alone, 0 by default. The data is not read; its pointer is
    // only tested for null to write the log line.
    const int answer = int(m_controls.number(ControlKey::ChecksumAnswer, 0));
    m_log.write("retro_vimocorvisio_preserve_header_checksum %s %zu 0x%04X -> %d", data ? "data" : "null", size,
                checksum, answer);
    return answer;
}

bool StandInCore::cdHeader(uint8_t* buffer, size_t size)
{
    syncFrame();
    const std::vector<uint8_t>& header = m_disc.header();
    // A null buffer counts as no header, and in each refused case the buffer stays as the caller
    // left it.
    const bool present = m_disc.loaded() && !header.empty() && buffer;
    if (present) {
        // Zeroing first gives the tail a defined content when the buffer is larger than the
        // header. A 16-byte header in a 20-byte buffer leaves four zero bytes at the end; a
        // 10-byte buffer receives just the first ten bytes.
        std::memset(buffer, 0, size);
        std::memcpy(buffer, header.data(), std::min(size, header.size()));
    }
    m_log.write("retro_vimocorvisio_cd_header %zu -> %d", size, present ? 1 : 0);
    return present;
}

// ---- backup RAM --------------------------------------------------------------

void StandInCore::manageBram(int enable)
{
    syncFrame();
    m_log.write("vimocorvisio_manage_bram %d", enable);
    // The flag has to be set before formatBackupRam runs, because that method reads it to decide
    // whether images exist. Calling this with a machine running rebuilds both images, so their
    // earlier contents are lost; without a machine only the flag changes.
    m_bramManaged = enable != 0;
    if (m_machine)
        formatBackupRam();
}

const char* StandInCore::stateAbi()
{
    syncFrame();
    const char* tag = tagAnswer(ControlKey::StateAbi, kBatteryStateAbi, m_tagStorage[2]);
    m_log.write("vimocorvisio_state_abi -> %s", tag ? tag : "null");
    return tag;
}

void StandInCore::formatBackupRam()
{
    // Both images are emptied first, and an empty image is how getBram and getBramRaw recognise
    // that there is none. With management off the loop therefore leaves nothing to hand out.
    for (size_t index = 0; index < 2; ++index) {
        m_bram[index].clear();
        if (!m_bramManaged)
            continue;
        m_bram[index].assign(kBramSizes[index], 0);
        // The format block fills the last 32 bytes, from offset 8160 in the internal image and
        // from 65504 in the cartridge image. The rest stays zero.
        std::memcpy(m_bram[index].data() + kBramSizes[index] - kBramFormatSize, kBramFormat, kBramFormatSize);
    }
}

// A disc game's backup RAM: unless the host manages it, the core keeps it
// itself in "cd_bram_<J|U|E>.brm" ("ld_bram.brm" for MegaLD) of its save
// folder, written at unload (through the host's file system when it offers one).
void StandInCore::writeDiscBackupRam()
{
    // Nothing is written without a disc, while the host manages the images, or when no save folder
    // is known, since the path would then start at the root.
    if ((!m_disc.loaded() && !m_laserDisc.loaded()) || m_bramManaged || m_saveDirectory.empty())
        return;
    // Indexed by the low two bits of the region, so values 0 and 2 give U, 1 gives J and 3 gives
    // E. The mask keeps the index inside the four letters whatever the region holds.
    static const char kLetters[] = {'U', 'J', 'U', 'E'};
    const std::string path = m_laserDisc.loaded()
        ? m_saveDirectory + "/ld_bram.brm"
        : m_saveDirectory + "/cd_bram_" + kLetters[m_disc.region() & 3] + ".brm";
    // The file content is built here as a blank formatted image of 8192 bytes. It does not come
    // from m_bram, which formatBackupRam leaves empty when the host does not manage backup RAM.
    std::vector<uint8_t> image(kBramSizes[0], 0);
    std::memcpy(image.data() + image.size() - kBramFormatSize, kBramFormat, kBramFormatSize);
    bool written = false;
    if (m_vfs) {
        retro_vfs_file_handle* file = m_vfs->open(path.c_str(), 2, 0);
        // A short write counts as a failure, just as a failed open does.
        written = file && m_vfs->write(file, image.data(), uint64_t(image.size())) == int64_t(image.size());
        // The file is closed whenever it was opened, even after a failed write. The close stands
        // on the left of the && for that reason: the other way round, a failed write would skip it
        // and leak the handle.
        if (file)
            written = m_vfs->close(file) == 0 && written;
    } else if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
        // fclose flushes what is still buffered, so its result is part of the success. It also
        // stands first so that it runs after a failed write.
        written = std::fclose(file) == 0 && written;
    }
    m_log.write("cd_bram %s -> %d", path.c_str(), written ? 1 : 0);
}

// The files lie in the save folder the host named, unless bram_path makes
// the core name one outside it ("outside"), with an upper-case extension
// ("upper") or none at all ("none").
const char* StandInCore::bramFileName(unsigned index)
{
    // The name is built in a member so that the returned pointer outlives the call; the next call
    // for the same index rewrites it. The index is not checked here, so callers must have made
    // sure that it is below 2.
    std::string& file = m_bramPath[index];
    file = m_saveDirectory;
    if (m_controls.textIs(ControlKey::BramPath, "outside"))
        file += "/..";
    // With the save folder "/saves", index 1 and the value "outside", the result is
    // "/saves/../vcstandin-cart.brm".
    file += "/";
    file += kBramNames[index];
    file += m_controls.textIs(ControlKey::BramPath, "upper") ? ".BRM" : ".brm";
    return m_controls.textIs(ControlKey::BramPath, "none") ? nullptr : file.c_str();
}

bool StandInCore::getBram(unsigned index, void** data, size_t* size, const char** path)
{
    syncFrame();
    // The range test comes first, as an index of 2 or more must not reach m_bram.
    const bool present = index < 2 && !m_bram[index].empty();
    const char* name = nullptr;
    if (present) {
        // The name can be null although the image is present; it is then passed on as null and the
        // call still returns true.
        name = bramFileName(index);
        // The host receives the live image and not a copy, so what it writes there changes m_bram
        // directly. The pointer stops being valid when formatBackupRam next clears the image. When
        // no image is present, none of the outputs is written.
        if (data)
            *data = m_bram[index].data();
        if (size)
            *size = m_bram[index].size();
        if (path)
            *path = name;
    }
    m_log.write("vimocorvisio_get_bram %u -> %d %zu %s", index, present ? 1 : 0, present ? m_bram[index].size() : 0,
                name ? name : "null");
    return present;
}

// Image 0 as bram_raw makes the raw reader report it: not at all
// ("absent"), empty, without memory ("null"), or in a zeroed buffer of
// exactly ("max") or one byte above ("over") the start state limit.
void StandInCore::applyRawImageFault(void** data, size_t* size)
{
    // "empty" pairs a valid pointer with size 0 and "null" pairs a missing pointer with the real
    // size, so a host's checks of each can be tried apart. A value that matches no branch leaves
    // both as the caller set them.
    if (m_controls.textIs(ControlKey::BramRaw, "empty")) {
        *data = m_bram[0].data();
        *size = 0;
    } else if (m_controls.textIs(ControlKey::BramRaw, "null")) {
        *data = nullptr;
        *size = m_bram[0].size();
    } else if (m_controls.textIs(ControlKey::BramRaw, "max") || m_controls.textIs(ControlKey::BramRaw, "over")) {
        // The size is 1048576 bytes for "max" and 1048577 for "over". The buffer is a member
        // because the host reads it after the call has returned.
        m_bramLarge.assign(kBramRawMax + (m_controls.textIs(ControlKey::BramRaw, "over") ? 1 : 0), 0);
        *data = m_bramLarge.data();
        *size = m_bramLarge.size();
    }
}

bool StandInCore::getBramRaw(unsigned index, void** data, size_t* size, const char** path)
{
    syncFrame();
    bool present = index < 2 && !m_bram[index].empty();
    // Pointer and length are taken into locals, so a fault changes only what is reported here. The
    // image itself and the answers of getBram stay as they are.
    void* image = present ? m_bram[index].data() : nullptr;
    size_t length = present ? m_bram[index].size() : 0;
    // The faults apply to image 0 alone; the cartridge image at index 1 is reported unchanged.
    if (present && index == 0) {
        if (m_controls.textIs(ControlKey::BramRaw, "absent"))
            present = false;
        else
            applyRawImageFault(&image, &length);
    }
    // Named only after the faults were applied, because "absent" clears present and must then give
    // a null name and leave the outputs untouched.
    const char* name = present ? bramFileName(index) : nullptr;
    if (present) {
        if (data)
            *data = image;
        if (size)
            *size = length;
        if (path)
            *path = name;
    }
    m_log.write("retro_vimocorvisio_get_bram_raw %u -> %d %zu %s", index, present ? 1 : 0, present ? length : 0,
                name ? name : "null");
    return present;
}

// ---- input ---------------------------------------------------------------

unsigned StandInCore::picoPage()
{
    syncFrame();
    unsigned page = m_machine ? m_machine->pico.page : 0;
    if (m_controls.active(ControlKey::PicoPageForce))
        page = unsigned(m_controls.number(ControlKey::PicoPageForce));
    m_log.write("retro_vimocorvisio_pico_page -> %u", page);
    return page;
}

void StandInCore::picoProfile(uint32_t profile)
{
    syncFrame();
    m_log.write("retro_vimocorvisio_pico_profile 0x%08X", profile);
    // Kept as well as passed on, so a profile set before any machine exists is not lost and the
    // "pico" query can show it.
    m_picoProfile = profile;
    if (m_machine)
        m_machine->setPicoProfile(profile);
}

void StandInCore::picoInput(const uint8_t* record, size_t size)
{
    syncFrame();
    // The record must have exactly the size of m_pendingPico, which makes the fixed-size copy
    // below stay within both buffers. A rejected record is logged and leaves the pending one in
    // place.
    if (!record || size != sizeof m_pendingPico) {
        m_log.write("retro_vimocorvisio_pico_input %s %zu", record ? "record" : "null", size);
        return;
    }
    m_log.write("retro_vimocorvisio_pico_input record %zu %s", size, hexBytes(record, size).c_str());
    // There is room for one record: a second call replaces the first, it does not queue behind it.
    std::memcpy(m_pendingPico, record, sizeof m_pendingPico);
}

bool StandInCore::multitap(unsigned kind, uint32_t connectedBits, uint32_t sixBits)
{
    syncFrame();
    // Taken once per call and kept in a local, since the same outcome decides the port change, the
    // log line and the result. A refusal leaves the ports as they were.
    const bool refused = m_controls.take(ControlKey::MultitapRefuse);
    if (!refused)
        m_ports.setMultitap(kind, connectedBits, sixBits);
    m_log.write("retro_vimocorvisio_multitap %u 0x%X 0x%X -> %d", kind, connectedBits, sixBits, refused ? 0 : 1);
    return !refused;
}

bool StandInCore::controllers(unsigned multitap, uint32_t connectedMask, uint32_t sixMask, uint32_t deviceBits)
{
    syncFrame();
    const bool refused = m_controls.take(ControlKey::ControllersRefuse);
    // The result depends on the control alone: an accepted call returns true whatever masks were
    // passed.
    if (!refused)
        m_ports.setControllers(multitap, connectedMask, sixMask, deviceBits);
    m_log.write("retro_vimocorvisio_controllers %u 0x%X 0x%X 0x%X -> %d", multitap, connectedMask, sixMask,
                deviceBits, refused ? 0 : 1);
    return !refused;
}

uint32_t StandInCore::inputMap()
{
    syncFrame();
    uint32_t map = m_ports.denseMap();
    if (m_controls.active(ControlKey::InputMap))
        map = uint32_t(m_controls.number(ControlKey::InputMap));
    m_log.write("retro_vimocorvisio_input_map -> 0x%08X", map);
    return map;
}

bool StandInCore::inputPolled()
{
    syncFrame();
    m_log.write("retro_vimocorvisio_input_polled -> %d", m_lastPolled ? 1 : 0);
    return m_lastPolled;
}

// ---- video extensions ----------------------------------------------------

bool StandInCore::nativeVideoSize(unsigned* width, unsigned* height)
{
    syncFrame();
    bool result = false;
    unsigned w = 0, h = 0;
    // "fail" has to be tested before the general case. The control is active then too, and the
    // next branch would report its numbers as a valid size.
    if (m_controls.textIs(ControlKey::NativeSize, "fail")) {
        result = false;
    } else if (m_controls.active(ControlKey::NativeSize)) {
        w = unsigned(m_controls.value(ControlKey::NativeSize).number[0]);
        h = unsigned(m_controls.value(ControlKey::NativeSize).number[1]);
        result = true;
    } else if (m_machine) {
        composeSize(w, h);
        result = true;
    }
    // The size is stored only when both pointers are given. With one of them null neither is
    // written, yet the result can still be true.
    if (result && width && height) {
        *width = w;
        *height = h;
    }
    m_log.write("retro_vimocorvisio_native_video_size -> %d %ux%u", result ? 1 : 0, w, h);
    return result;
}

void StandInCore::spriteHintEnable(bool on)
{
    syncFrame();
    m_log.write("retro_vimocorvisio_sprite_hint_enable %d", on ? 1 : 0);
    m_spriteHintEnabled = on;
}

const uint8_t* StandInCore::spriteHint(unsigned* width, unsigned* height, size_t* pitch)
{
    syncFrame();
    unsigned w = 0, h = 0;
    size_t p = 0;
    // With the hint disabled or no machine, the plane is null and the size and pitch stay 0.
    const uint8_t* plane = m_spriteHintEnabled && m_machine ? m_video.spriteHint(w, h, p) : nullptr;
    // Each value spoils one property and keeps the others. For a plane 320 wide, "badsize" reports
    // 321 and "badpitch" a pitch of 319, one byte short of a row; a width of 0 gives pitch 0 so
    // that the subtraction cannot wrap.
    if (m_controls.textIs(ControlKey::SpriteHint, "null"))
        plane = nullptr;
    else if (m_controls.textIs(ControlKey::SpriteHint, "badsize"))
        w += 1;
    else if (m_controls.textIs(ControlKey::SpriteHint, "badpitch"))
        p = w ? w - 1 : 0;
    // The outputs are written even when the plane is null, so a caller must judge by the returned
    // pointer.
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (pitch)
        *pitch = p;
    m_log.write("retro_vimocorvisio_sprite_hint -> %s %ux%u pitch %zu", plane ? "plane" : "null", w, h, p);
    return plane;
}

bool StandInCore::recordingVideo(bool on)
{
    syncFrame();
    const bool refused = m_controls.take(ControlKey::RecordingVideoRefuse);
    if (!refused)
        m_recordingVideo = on;
    m_log.write("retro_vimocorvisio_recording_video %d -> %d", on ? 1 : 0, refused ? 0 : 1);
    return !refused;
}

bool StandInCore::recordingFrame(const void** data, unsigned* width, unsigned* height, int64_t* pitch,
                                 unsigned* format)
{
    syncFrame();
    const void* frame = nullptr;
    unsigned w = 0, h = 0;
    size_t p = 0;
    // The frame is asked for only while recording video is on and a machine exists; the faults
    // below then apply to a real frame and cannot turn a failure into a success.
    bool result = m_recordingVideo && m_machine && m_video.cleanFrame(frame, w, h, p);
    unsigned f = m_pixelFormat;
    // Bytes per pixel, used for the "shortpitch" fault: a frame 320 wide in XRGB8888 needs 1280
    // bytes a row and reports 1279.
    const unsigned bpp = f == VCORE_PIXEL_FORMAT_XRGB8888 ? 4 : 2;
    if (result && m_controls.active(ControlKey::RecordingFrame)) {
        const std::string& mode = m_controls.value(ControlKey::RecordingFrame).text;
        if (mode == "fail")
            result = false;
        else if (mode == "width4097")
            w = 4097;
        else if (mode == "shortpitch")
            p = size_t(w) * bpp - 1;
        else if (mode == "format3")
            f = 3;
        else if (mode == "null")
            frame = nullptr;
    }
    // On failure the caller's variables keep their values, unlike in spriteHint.
    if (result) {
        if (data)
            *data = frame;
        if (width)
            *width = w;
        if (height)
            *height = h;
        if (pitch)
            *pitch = int64_t(p);
        if (format)
            *format = f;
    }
    m_log.write("retro_vimocorvisio_recording_frame -> %d %ux%u pitch %zu format %u", result ? 1 : 0, w, h, p, f);
    return result;
}

int StandInCore::rewindVideo(unsigned command)
{
    syncFrame();
    int answer = 0;
    // Command 0 only asks whether the picture is tall. Commands 1 and 2 raise and lower a nesting
    // depth and answer the new depth, so 1, 1, 2 gives 1, 2, 1. Other commands answer 0 and change
    // nothing.
    if (command == 0) {
        bool tall = m_machine && m_machine->isTall();
        if (m_controls.active(ControlKey::Tall))
            tall = m_controls.number(ControlKey::Tall) != 0;
        answer = tall ? 1 : 0;
    } else if (command == 1) {
        ++m_suppressionDepth;
        answer = int(m_suppressionDepth);
    } else if (command == 2) {
        // An extra command 2 stays at 0, so a later command 1 starts again from depth 1.
        if (m_suppressionDepth)
            --m_suppressionDepth;
        answer = int(m_suppressionDepth);
    }
    m_log.write("retro_vimocorvisio_rewind_video %u -> %d", command, answer);
    return answer;
}

// ---- debug view ----------------------------------------------------------

void StandInCore::debugMasks(uint32_t hiddenLayers, uint64_t mutedChannels)
{
    syncFrame();
    m_log.write("retro_vimocorvisio_debug_masks 0x%X 0x%" PRIX64, hiddenLayers, mutedChannels);
    m_hiddenLayers = hiddenLayers;
    m_mutedChannels = mutedChannels;
}

void StandInCore::debugBackdrop(uint32_t rgb)
{
    syncFrame();
    m_log.write("retro_vimocorvisio_debug_backdrop 0x%06X", rgb & 0xFFFFFF);
    // Only the low 24 bits are kept: 0xFF123456 is stored as 0x123456.
    m_backdrop = rgb & 0xFFFFFF;
}

void StandInCore::debugGain(unsigned channel, unsigned percent)
{
    syncFrame();
    m_log.write("retro_vimocorvisio_debug_gain %u %u", channel, percent);
    // A channel outside the table is logged and otherwise ignored. The limit of 100 is applied
    // before the narrowing to eight bits, as 256 percent would otherwise be stored as 0.
    if (channel < kChannelCount)
        m_gains[channel] = uint8_t(std::min(percent, 100u));
}

void StandInCore::debugCapabilities(uint32_t* layers, uint64_t* channels)
{
    syncFrame();
    uint32_t l = m_machine ? m_machine->layers() : 0;
    uint64_t c = m_machine ? m_machine->channels() : 0;
    // The control replaces both masks together, even when no machine is present.
    if (m_controls.active(ControlKey::DebugCaps)) {
        l = uint32_t(m_controls.value(ControlKey::DebugCaps).number[0]);
        c = uint64_t(m_controls.value(ControlKey::DebugCaps).number[1]);
    }
    if (layers)
        *layers = l;
    if (channels)
        *channels = c;
    m_log.write("retro_vimocorvisio_debug_capabilities -> 0x%X 0x%" PRIX64, l, c);
}

// ---- controls and queries -----------------------------------------------

int StandInCore::control(const char* settings)
{
    return m_controls.apply(settings);
}

std::string StandInCore::queryAnswer(const std::string& key, bool& known)
{
    // Set first so that the early returns below count as known keys. It turns false only in
    // linkQuery, in the branch for a missing machine, or at the very end.
    known = true;
    char buffer[64];
    if (key == "ext")
        return m_game.ext;
    if (key == "path")
        return m_game.path;
    if (key == "full_path")
        return m_game.fullPath;
    if (key == "archive_path")
        return m_game.archivePath;
    if (key == "archive_file")
        return m_game.archiveFile;
    if (key == "file_in_archive")
        return m_game.fileInArchive ? "1" : "0";
    if (key == "dir")
        return m_game.dir;
    if (key == "name")
        return m_game.name;
    if (key == "system_dir")
        return m_systemDirectory;
    if (key == "save_dir")
        return m_saveDirectory;
    if (key == "options")
        return m_options.describe();
    if (key == "port_devices") {
        std::string text;
        for (unsigned port = 0; port < 2; ++port) {
            const int id = m_ports.deviceId(port);
            // Writes the separator and, for a negative id, the dash in one step. If port 0 has no
            // id and port 1 has id 1, the text is "- 0x1".
            std::snprintf(buffer, sizeof buffer, "%s%s", port ? " " : "", id < 0 ? "-" : "");
            text += buffer;
            if (id >= 0) {
                std::snprintf(buffer, sizeof buffer, "0x%X", unsigned(id));
                text += buffer;
            }
        }
        return text;
    }
    if (key == "controllers") {
        std::snprintf(buffer, sizeof buffer, "%u 0x%X 0x%X 0x%X", m_ports.controllersMultitap(),
                      m_ports.connectedMask(), m_ports.sixMask(), m_ports.deviceBits());
        return buffer;
    }
    if (key == "multitap") {
        std::snprintf(buffer, sizeof buffer, "%u 0x%X 0x%X", m_ports.multitapKind(), m_ports.multitapConnected(),
                      m_ports.multitapSix());
        return buffer;
    }
    if (key == "input_map") {
        std::snprintf(buffer, sizeof buffer, "0x%08X", m_ports.denseMap());
        return buffer;
    }
    if (key == "cheats")
        return m_cheats.describe();
    if (key == "pixel_format")
        return std::to_string(m_pixelFormat);
    if (key == "content_sha256")
        return m_contentDigest;
    if (key == "bios_used")
        return m_biosUsed;
    if (key == "disc_region")
        return std::to_string(m_disc.region());
    if (key == "megald_region")
        return m_laserDisc.loaded() ? std::string(1, m_laserDisc.regionLetter()) : std::string();
    if (key == "megald_side")
        return std::to_string(m_laserDisc.side());
    // A match at position 0 means the key starts with the prefix. linkQuery then decides whether
    // the rest is known.
    if (key.rfind("link.", 0) == 0)
        return linkQuery(key, known);
    if (key == "disk_ejected")
        return m_disks.ejected() ? "1" : "0";
    if (key == "disk_index")
        return std::to_string(m_disks.index());
    if (key == "disk_images") {
        std::string joined;
        // The separator is added only once there is text before it, so two images give "a|b" and
        // none gives an empty string.
        for (const std::string& image : m_disks.images())
            joined += (joined.empty() ? "" : "|") + image;
        return joined;
    }
    if (key == "pico") {
        std::snprintf(buffer, sizeof buffer, "profile 0x%08X page %u count %u", m_picoProfile,
                      m_machine ? unsigned(m_machine->pico.page) : 0u,
                      m_machine ? unsigned(m_machine->pico.pageCount) : 0u);
        return buffer;
    }
    if (key == "pico_record")
        return m_machine ? hexBytes(m_machine->pico.record, sizeof m_machine->pico.record) : std::string();
    // Everything below dereferences m_machine, so this branch must stay ahead of it. Keys that
    // need a machine are still known and answer an empty text, for which query returns 0; a key
    // outside this list makes query return -1.
    if (!m_machine) {
        known = key == "family" || key == "system_hw" || key == "content_hash" || key == "state_size"
            || key == "frame" || key == "state_hash" || key.rfind("pc.", 0) == 0;
        return {};
    }
    if (key == "family")
        return m_machine->traits().id;
    if (key == "system_hw")
        return std::to_string(m_machine->setup().systemHw);
    if (key == "content_hash") {
        std::snprintf(buffer, sizeof buffer, "%016" PRIx64, m_machine->header.contentHash);
        return buffer;
    }
    if (key == "state_size")
        return std::to_string(stateSize());
    if (key == "frame")
        return std::to_string(m_machine->frame());
    if (key == "state_hash") {
        std::snprintf(buffer, sizeof buffer, "%016" PRIx64, stateHash());
        return buffer;
    }
    if (key.rfind("pc.", 0) == 0) {
        const ProgramLabels& labels = m_machine->labels();
        // Drops the three characters of "pc.", so "pc.vblank" looks up "vblank"; an address of
        // 0x200 is then printed as "0x000200".
        const std::string label = key.substr(3);
        const struct {
            const char* name;
            uint32_t address;
        } table[] = {
            {"reset", labels.reset},
            {"vblank", labels.vblank},
            {"sub", labels.sub},
            {"scratch", labels.scratch},
            {"wrap_read", labels.wrapRead},
            {"exception_site", labels.exceptionSite},
            {"exception_handler", labels.exceptionHandler},
        };
        for (const auto& entry : table) {
            if (label == entry.name) {
                std::snprintf(buffer, sizeof buffer, "0x%06X", entry.address);
                return buffer;
            }
        }
    }
    // Reached by keys that matched nothing, including a "pc." label that is not in the table.
    known = false;
    return {};
}

int StandInCore::query(const char* key, char* out, size_t capacity)
{
    // Must come before the call below, since building a std::string from a null pointer is
    // undefined.
    if (!key)
        return -1;
    bool known = false;
    const std::string answer = queryAnswer(key, known);
    // An unknown key also empties out, so the caller does not read a stale answer. The result -1
    // differs from 0, which means a known key with an empty answer.
    if (!known) {
        if (out && capacity)
            out[0] = '\0';
        return -1;
    }
    return copyAnswer(answer, out, capacity);
}

} // namespace vcstandin
