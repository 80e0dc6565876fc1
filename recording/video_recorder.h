#pragma once

// Records the game's frames and sound into a MOV file on an encoder thread of
// its own. The session stops a running recording before a game is opened or
// closed.
class VideoRecorder {
public:
    VideoRecorder() = default;

    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    bool isRecording() const { return m_recording; }
    // A finished recording's result is waiting.
    bool hasFinished() const { return m_finished; }
    // Ends the recording; the encoder finishes the file.
    void stop();

private:
    bool m_recording = false;
    bool m_finished = false;
};
