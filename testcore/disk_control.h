#pragma once

#include "core/abi/vcore_abi.h"
#include "testcore/call_log.h"
#include "testcore/controls.h"

#include <functional>
#include <string>
#include <vector>

namespace vcstandin {

// The libretro disk control of the stand-in: a list of image paths, the
// current index and the tray. Every call is logged as
// "disk_<function> <arguments> -> <result>". Controls: "disk_refuse" makes
// eject, index, replace or add calls fail (see refused); "disk_images_zero" makes
// the image count 0; "no_disk_control" (read when the environment is set)
// offers no interface at all.
class DiskControl {
public:
    DiskControl(CallLog& log, Controls& controls) : m_log(log), m_controls(controls) {}

    // The callback table handed to the host; its functions reach this
    // object through the process's stand-in.
    static const retro_disk_control_callback& callbacks();

    // A disc game starts with its own path as image 0, tray closed.
    void startDisc(const std::string& path);
    void clear();
    bool ejected() const { return m_ejected; }
    unsigned index() const { return m_index; }
    const std::vector<std::string>& images() const { return m_images; }

    bool setEjectState(bool ejected);
    bool getEjectState();
    unsigned getImageIndex();
    bool setImageIndex(unsigned index);
    unsigned getNumImages();
    bool replaceImageIndex(unsigned index, const retro_game_info* info);
    bool addImageIndex();

    // Called after the tray opened, and after it closed.
    std::function<void()> onTrayOpened;
    std::function<void()> onTrayClosed;

private:
    // "disk_refuse=1" refuses calls of every kind, "=<kind>" only calls of
    // that kind (open or close the tray, set_index, replace, add).
    bool refused(const char* kind)
    {
        if (!m_controls.textIs(ControlKey::DiskRefuse, "1") && !m_controls.textIs(ControlKey::DiskRefuse, kind))
            return false;
        m_controls.consume(ControlKey::DiskRefuse);
        return true;
    }

    CallLog& m_log;
    Controls& m_controls;
    std::vector<std::string> m_images;
    unsigned m_index = 0;
    bool m_ejected = false;
};

} // namespace vcstandin
