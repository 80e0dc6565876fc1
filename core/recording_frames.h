#pragma once

#include <QImage>

class CoreHost;

// Clean frames for the video exporter: rendered by the core without display
// filters when it offers that, else the console's own frame while no filter
// is on. Switching covers the link peer too; a refusal changes neither.
class RecordingFrames {
public:
    explicit RecordingFrames(CoreHost& host) : m_host(host) {}

    bool setVideo(bool on);
    bool isVideoOn() const { return m_videoOn; }
    // One clean frame of console 1, or a null image.
    QImage frame();

private:
    bool hasCoreExtension() const;
    bool anyFilterOn() const;
    QImage coreFrame();

    CoreHost& m_host;
    bool m_videoOn = false;
};
