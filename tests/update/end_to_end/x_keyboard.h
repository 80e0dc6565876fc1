#pragma once

// Key presses and clicks sent to the X server as if made by a user (the
// XTest extension, loaded at run time: the build has its library but not
// its header).
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <dlfcn.h>

#include <chrono>
#include <thread>

class XKeyboard {
public:
    XKeyboard()
        : m_display(XOpenDisplay(nullptr))
        , m_library(dlopen("libXtst.so.6", RTLD_NOW))
    {
        if (m_library) {
            m_fakeKey = reinterpret_cast<FakeKey>(dlsym(m_library, "XTestFakeKeyEvent"));
            m_fakeButton = reinterpret_cast<FakeKey>(dlsym(m_library, "XTestFakeButtonEvent"));
            m_fakeMotion = reinterpret_cast<FakeMotion>(dlsym(m_library, "XTestFakeMotionEvent"));
        }
    }
    ~XKeyboard()
    {
        if (m_display)
            XCloseDisplay(m_display);
        if (m_library)
            dlclose(m_library);
    }
    XKeyboard(const XKeyboard&) = delete;
    XKeyboard& operator=(const XKeyboard&) = delete;

    bool usable() const { return m_display && m_fakeKey && m_fakeButton && m_fakeMotion; }

    // A left click at a point of the screen.
    void click(int x, int y)
    {
        m_fakeMotion(m_display, -1, x, y, 0);
        XFlush(m_display);
        pause(100);
        m_fakeButton(m_display, 1, True, 0);
        XFlush(m_display);
        pause(50);
        m_fakeButton(m_display, 1, False, 0);
        XFlush(m_display);
        pause(300);
    }

    void tap(KeySym key)
    {
        const unsigned code = XKeysymToKeycode(m_display, key);
        m_fakeKey(m_display, code, True, 0);
        XFlush(m_display);
        pause(40);
        m_fakeKey(m_display, code, False, 0);
        XFlush(m_display);
        pause(300);
    }

private:
    static void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    using FakeKey = int (*)(Display*, unsigned, int, unsigned long);
    using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
    Display* m_display;
    void* m_library;
    FakeKey m_fakeKey = nullptr;
    FakeKey m_fakeButton = nullptr;
    FakeMotion m_fakeMotion = nullptr;
};
