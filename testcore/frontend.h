#pragma once

#include "core/abi/vcore_abi.h"

namespace vcstandin {

class CallLog;

// The callbacks the host handed over, with every environment command logged
// together with its answer.
class Frontend {
public:
    explicit Frontend(CallLog& log)
        : m_log(log)
    {
    }

    void clear();
    // Sends a command; `detail` describes the argument for the log.
    bool environment(unsigned command, void* data, const char* detail = "");
    static const char* commandName(unsigned command);

    retro_environment_t environmentCallback = nullptr;
    retro_video_refresh_t videoRefresh = nullptr;
    retro_audio_sample_t audioSample = nullptr;
    retro_audio_sample_batch_t audioBatch = nullptr;
    retro_input_poll_t inputPoll = nullptr;
    retro_input_state_t inputState = nullptr;

private:
    CallLog& m_log;
};

} // namespace vcstandin
