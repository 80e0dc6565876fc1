#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <string>
#include <vector>

// Opens one of the stand-in core's module files for a test and reaches its
// controls, call log and counters. glibc hands the host's own QLibrary the
// same loaded copy, so controls set here reach the console under test.
class StandInModule {
public:
    // With linkPeer, the variant's link-cable peer copy beside it.
    explicit StandInModule(const std::string& variant = "vcstandin", bool linkPeer = false)
        : m_path(linkPeer ? peerPathOf(variant) : pathOf(variant))
    {
        m_handle = ::dlopen(m_path.c_str(), RTLD_NOW);
        if (!m_handle)
            return;
        m_control = reinterpret_cast<int (*)(const char*)>(::dlsym(m_handle, "vcstandin_control"));
        m_logRead = reinterpret_cast<size_t (*)(char*, size_t)>(::dlsym(m_handle, "vcstandin_log_read"));
        m_logClear = reinterpret_cast<void (*)()>(::dlsym(m_handle, "vcstandin_log_clear"));
        m_counter = reinterpret_cast<uint64_t (*)(const char*)>(::dlsym(m_handle, "vcstandin_counter"));
        m_query = reinterpret_cast<int (*)(const char*, char*, size_t)>(::dlsym(m_handle, "vcstandin_query"));
        control("reset");
        clearLog();
    }

    ~StandInModule()
    {
        if (!m_handle)
            return;
        control("reset");
        ::dlclose(m_handle);
    }

    StandInModule(const StandInModule&) = delete;
    StandInModule& operator=(const StandInModule&) = delete;

    static std::string pathOf(const std::string& variant) { return std::string(VC_CORE_DIR) + "/" + variant + "_libretro.so"; }
    static std::string peerPathOf(const std::string& variant)
    {
        return std::string(VC_CORE_DIR) + "/" + variant + "_libretro_linkpeer.so";
    }

    bool isOpen() const { return m_handle && m_control && m_logRead && m_logClear; }
    const std::string& path() const { return m_path; }
    void* symbol(const char* name) const { return m_handle ? ::dlsym(m_handle, name) : nullptr; }

    int control(const std::string& setting) const { return m_control ? m_control(setting.c_str()) : -1; }
    void clearLog() const
    {
        if (m_logClear)
            m_logClear();
    }
    uint64_t counter(const char* name) const { return m_counter ? m_counter(name) : 0; }
    // What the module reports for a query key; empty for an unknown key.
    std::string query(const std::string& key) const
    {
        if (!m_query)
            return {};
        const int length = m_query(key.c_str(), nullptr, 0);
        if (length <= 0)
            return {};
        std::string answer(size_t(length) + 1, '\0');
        m_query(key.c_str(), answer.data(), answer.size());
        answer.resize(size_t(length));
        return answer;
    }

    // The call log, one entry per line.
    std::vector<std::string> logLines() const
    {
        std::vector<std::string> lines;
        if (!m_logRead)
            return lines;
        std::string text(m_logRead(nullptr, 0), '\0');
        text.resize(m_logRead(text.data(), text.size()));
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            if (end > start)
                lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

private:
    std::string m_path;
    void* m_handle = nullptr;
    int (*m_control)(const char*) = nullptr;
    size_t (*m_logRead)(char*, size_t) = nullptr;
    void (*m_logClear)() = nullptr;
    uint64_t (*m_counter)(const char*) = nullptr;
    int (*m_query)(const char*, char*, size_t) = nullptr;
};
