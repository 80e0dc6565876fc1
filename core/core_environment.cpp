// The core's environment commands: questions and announcements.
#include "core/core_host.h"

#include "core/av_info.h"
#include "core/virtual_files.h"

#include <cstring>

namespace {

constexpr unsigned kVfsInterfaceVersion = 3;
constexpr unsigned kLanguageEnglish = 0;
// With 0 the core declares its options through SET_VARIABLES, the form declareOptions reads.
constexpr unsigned kCoreOptionsVersion = 0;

// Writes a value through the core's out pointer; false for a null pointer.
template <typename T>
bool answer(void* data, T value)
{
    // The width of the write follows the argument's deduced type, so each caller must pass exactly
    // the type the core's pointer has; a wider constant would write past the core's variable.
    if (!data)
        return false;
    *static_cast<T*>(data) = value;
    return true;
}

} // namespace

// The core calls back without a user pointer, so the host is found through the thread's current
// one. With none set, each command is refused.
bool CoreHost::environmentCallback(unsigned command, void* data)
{
    CoreHost* const host = current();
    return host && host->answerEnvironment(command, data);
}

bool CoreHost::answerEnvironment(unsigned command, void* data)
{
    switch (command) {
    case VCORE_ENV_GET_CAN_DUPE:
        return answer(data, true);
    case VCORE_ENV_SET_MESSAGE:
        return announceMessage(static_cast<const retro_message*>(data));
    case VCORE_ENV_SET_PERFORMANCE_LEVEL:
    case VCORE_ENV_SET_INPUT_DESCRIPTORS:
    case VCORE_ENV_SET_SUPPORT_NO_GAME:
    case VCORE_ENV_SET_CONTROLLER_INFO:
    case VCORE_ENV_SET_SERIALIZATION_QUIRKS:
    // True promises that a joypad query for VCORE_JOYPAD_MASK returns the buttons in one word,
    // which answerInputState does.
    case VCORE_ENV_GET_INPUT_BITMASKS:
        return true;
    case VCORE_ENV_GET_SYSTEM_DIRECTORY:
        return answer(data, systemDirectory.constData());
    case VCORE_ENV_SET_PIXEL_FORMAT:
        return acceptPixelFormat(data);
    case VCORE_ENV_SET_DISK_CONTROL_INTERFACE:
        // The table is copied, so the core's record need not outlive the call. Null keeps the
        // previous table.
        if (data)
            diskControl = *static_cast<const retro_disk_control_callback*>(data);
        return true;
    case VCORE_ENV_GET_VARIABLE:
        return answerVariable(static_cast<retro_variable*>(data));
    case VCORE_ENV_SET_VARIABLES:
        return declareOptions(static_cast<const retro_variable*>(data));
    case VCORE_ENV_GET_VARIABLE_UPDATE:
        // The value is written before the flag is cleared, so a null pointer leaves the change
        // pending for the next query.
        if (!answer(data, optionsUpdated))
            return false;
        if (optionsUpdated)
            forgetHardwareFactsUntilFrameEnd();
        optionsUpdated = false;
        return true;
    case VCORE_ENV_GET_SAVE_DIRECTORY:
        // The override wins while it is not empty; clearGameState empties it, so it lasts for one
        // game. The core gets a pointer into the array, valid until that array changes.
        return answer(data, saveDirectoryOverride.isEmpty() ? saveDirectory.constData()
                                                            : saveDirectoryOverride.constData());
    case VCORE_ENV_SET_SYSTEM_AV_INFO:
        return acceptAvInfo(static_cast<const retro_system_av_info*>(data));
    case VCORE_ENV_SET_GEOMETRY:
        return acceptGeometry(static_cast<const retro_game_geometry*>(data));
    case VCORE_ENV_GET_LANGUAGE:
        return answer(data, kLanguageEnglish);
    case VCORE_ENV_GET_CORE_OPTIONS_VERSION:
        return answer(data, kCoreOptionsVersion);
    case VCORE_ENV_GET_GAME_INFO_EXT:
        return answerGameInfoExt(data);
    case VCORE_ENV_SET_MEMORY_MAPS:
        return acceptMemoryMaps(static_cast<const retro_memory_map*>(data));
    case VCORE_ENV_GET_VFS_INTERFACE:
        return answerVfsInterface(static_cast<retro_vfs_interface_info*>(data));
    case VCORE_ENV_GET_AUDIO_VIDEO_ENABLE:
        // These are the same two switches that acceptVideoFrame and the audio callbacks test, so a
        // core that ignores the answer still has its output dropped.
        return answer(data, (renderVideo ? VCORE_AV_ENABLE_VIDEO : 0) | (renderAudio ? VCORE_AV_ENABLE_AUDIO : 0));
    default:
        return false;
    }
}

// The frame count of the record is not used: the session decides how long
// a message stays.
bool CoreHost::announceMessage(const retro_message* message)
{
    // A muted message is dropped, not kept for later, and the core still hears true. The text is
    // converted into a QString, so the core may reuse its buffer.
    if (!presentationMuted && notificationHandler && message && message->msg)
        notificationHandler(QString::fromUtf8(message->msg));
    return true;
}

bool CoreHost::acceptPixelFormat(const void* data)
{
    if (!data)
        return false;
    const unsigned format = *static_cast<const unsigned*>(data);
    // A refused format leaves the old one in force. acceptVideoFrame derives the bytes per pixel
    // from this value, so an unknown number must not be stored.
    if (format > VCORE_PIXEL_FORMAT_RGB565)
        return false;
    pixelFormat = format;
    return true;
}

bool CoreHost::answerVariable(retro_variable* variable)
{
    if (!variable || !variable->key)
        return false;
    const auto found = coreOptions.constFind(QByteArray::fromRawData(variable->key, qstrlen(variable->key)));
    if (found == coreOptions.constEnd()) {
        // Nulled as well as refused, so a core that ignores the result finds no stale pointer.
        variable->value = nullptr;
        return false;
    }
    // Points into the stored option, so it holds until that entry is changed or removed.
    variable->value = found->constData();
    return true;
}

bool CoreHost::declareOptions(const retro_variable* variables)
{
    if (!variables)
        return false;
    // An entry with a null key ends the array; a null value merely skips that option.
    for (const retro_variable* variable = variables; variable->key; ++variable)
        declareOption(variable->key, variable->value);
    return true;
}

// "Description; first|second|…": the values after the first ';', trimmed as a
// whole, split at every '|'.
void CoreHost::declareOption(const char* key, const char* declaration)
{
    if (!declaration)
        return;
    const char* separator = std::strchr(declaration, ';');
    if (!separator)
        return;
    // "Region; auto|ntsc|pal" gives auto, ntsc and pal. Splitting yields at least one item, even
    // from empty text, so taking the first below is valid.
    const QList<QByteArray> allowed = QByteArray(separator + 1).trimmed().split('|');
    const QByteArray name(key);
    declaredOptions.insert(name, allowed);
    const QByteArray requested = requestedOptions.value(name);
    // A request outside the list falls back to the first value: for "on|off", "off" is kept and
    // "max" becomes "on". The contains test tells a missing request from an empty one, since
    // value() returns an empty array for both.
    coreOptions.insert(name, allowed.contains(requested) && requestedOptions.contains(name) ? requested
                                                                                           : allowed.first());
}

bool CoreHost::acceptAvInfo(const retro_system_av_info* info)
{
    if (!info || !isValidAvInfo(*info))
        return false;
    avInfo = *info;
    return true;
}

bool CoreHost::acceptGeometry(const retro_game_geometry* geometry)
{
    if (!geometry || !isValidGeometry(*geometry))
        return false;
    // Timing stays as it was. The new base_width is what derivedNtscNativeWidth measures later
    // frames against.
    avInfo.geometry = *geometry;
    return true;
}

bool CoreHost::answerGameInfoExt(void* data)
{
    if (!loadInProgress || !data)
        return false;
    *static_cast<const retro_game_info_ext**>(data) = &gameInfoExt;
    return true;
}

bool CoreHost::acceptMemoryMaps(const retro_memory_map* map)
{
    // The count is checked against the fixed table before it is narrowed to int. A null array
    // passes with a count of 0, which empties the map.
    if (!map || map->num_descriptors > unsigned(kMaxMemoryDescriptors)
        || (!map->descriptors && map->num_descriptors != 0))
        return false;
    // Released before the table is overwritten, the order unloadGame keeps too.
    m_achievements.releaseMap();
    memoryDescriptorCount = int(map->num_descriptors);
    for (int i = 0; i < memoryDescriptorCount; ++i) {
        memoryDescriptors[i] = map->descriptors[i];
        // The name string belongs to the core and may not outlive this call, so the copy drops it.
        memoryDescriptors[i].addrspace = nullptr;
    }
    return true;
}

bool CoreHost::answerVfsInterface(retro_vfs_interface_info* info)
{
    // Requests for versions 0 to 3 are granted and get 3 written back; 4 is refused with the
    // record untouched.
    if (!info || info->required_interface_version > kVfsInterfaceVersion)
        return false;
    retro_vfs_interface* const iface = coreVfsInterface();
    info->required_interface_version = kVfsInterfaceVersion;
    info->iface = iface;
    return true;
}
