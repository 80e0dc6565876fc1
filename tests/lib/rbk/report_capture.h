/*
 * Gathers report texts through the report hook so that tests can check what was reported.
 */
#pragma once

#include "lib/rbk/rbk.h"

#include <string>
#include <vector>

// Collects the report hook's texts on this thread while alive.
class ReportCapture {
public:
    ReportCapture() { rbk::rbkSetReportHook(&ReportCapture::record, this); }
    // Clears the hook without restoring an earlier one, so captures must not nest.
    ~ReportCapture() { rbk::rbkSetReportHook(nullptr, nullptr); }
    // The hook holds this object's address, which a copy would not share.
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    const std::vector<std::string>& reports() const { return m_reports; }

private:
    static void record(void* user, const char* text) { static_cast<ReportCapture*>(user)->m_reports.push_back(text); }

    std::vector<std::string> m_reports;
};
