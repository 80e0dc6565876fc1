#include "recording/video_recorder.h"

void VideoRecorder::stop()
{
    if (!m_recording)
        return;
    m_recording = false;
    m_finished = true;
}
