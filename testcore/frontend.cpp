/*
 * Forwards environment commands to the host's callback and writes one log line for each, holding
 * the number, a readable name, the optional detail and the answer. The callback pointers are
 * public members set from outside, and clearing drops them all while the log reference stays
 * bound. A command sent with no callback set is still logged and answers false.
 */
#include "testcore/frontend.h"

#include "testcore/call_log.h"

namespace vcstandin {

void Frontend::clear()
{
    environmentCallback = nullptr;
    videoRefresh = nullptr;
    audioSample = nullptr;
    audioBatch = nullptr;
    inputPoll = nullptr;
    inputState = nullptr;
}

bool Frontend::environment(unsigned command, void* data, const char* detail)
{
    // The host is asked before the line is written, because the line contains the answer. Anything
    // logged during the callback therefore comes ahead of it.
    const bool answer = environmentCallback && environmentCallback(command, data);
    // The first character of `detail` decides whether a separating space is printed, so `detail`
    // must not be null; the default empty string adds nothing.
    m_log.write("environment %u %s%s%s -> %d", command, commandName(command), *detail ? " " : "", detail,
                answer ? 1 : 0);
    return answer;
}

const char* Frontend::commandName(unsigned command)
{
    // The names are string literals, so callers may keep the pointer.
    switch (command) {
    case VCORE_ENV_GET_CAN_DUPE:
        return "GET_CAN_DUPE";
    case VCORE_ENV_SET_MESSAGE:
        return "SET_MESSAGE";
    case VCORE_ENV_SET_PERFORMANCE_LEVEL:
        return "SET_PERFORMANCE_LEVEL";
    case VCORE_ENV_GET_SYSTEM_DIRECTORY:
        return "GET_SYSTEM_DIRECTORY";
    case VCORE_ENV_SET_PIXEL_FORMAT:
        return "SET_PIXEL_FORMAT";
    case VCORE_ENV_SET_INPUT_DESCRIPTORS:
        return "SET_INPUT_DESCRIPTORS";
    case VCORE_ENV_SET_DISK_CONTROL_INTERFACE:
        return "SET_DISK_CONTROL_INTERFACE";
    case VCORE_ENV_GET_VARIABLE:
        return "GET_VARIABLE";
    case VCORE_ENV_SET_VARIABLES:
        return "SET_VARIABLES";
    case VCORE_ENV_GET_VARIABLE_UPDATE:
        return "GET_VARIABLE_UPDATE";
    case VCORE_ENV_SET_SUPPORT_NO_GAME:
        return "SET_SUPPORT_NO_GAME";
    case VCORE_ENV_GET_SAVE_DIRECTORY:
        return "GET_SAVE_DIRECTORY";
    case VCORE_ENV_SET_SYSTEM_AV_INFO:
        return "SET_SYSTEM_AV_INFO";
    case VCORE_ENV_SET_CONTROLLER_INFO:
        return "SET_CONTROLLER_INFO";
    case VCORE_ENV_SET_GEOMETRY:
        return "SET_GEOMETRY";
    case VCORE_ENV_GET_LANGUAGE:
        return "GET_LANGUAGE";
    case VCORE_ENV_SET_SERIALIZATION_QUIRKS:
        return "SET_SERIALIZATION_QUIRKS";
    case VCORE_ENV_GET_CORE_OPTIONS_VERSION:
        return "GET_CORE_OPTIONS_VERSION";
    case VCORE_ENV_GET_GAME_INFO_EXT:
        return "GET_GAME_INFO_EXT";
    case VCORE_ENV_SET_MEMORY_MAPS:
        return "SET_MEMORY_MAPS";
    case VCORE_ENV_GET_VFS_INTERFACE:
        return "GET_VFS_INTERFACE";
    case VCORE_ENV_GET_AUDIO_VIDEO_ENABLE:
        return "GET_AUDIO_VIDEO_ENABLE";
    case VCORE_ENV_GET_INPUT_BITMASKS:
        return "GET_INPUT_BITMASKS";
    // This affects only the log text: the command has still been sent, and its number is in the
    // same line.
    default:
        return "UNLISTED";
    }
}

} // namespace vcstandin
