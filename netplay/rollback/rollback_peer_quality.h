#pragma once

#include "lib/rbk/rbk_types.h"

#include <QJsonObject>

// The smoothed ping and jitter of one remote player's link, from the
// library's statistics of each update.
class RollbackPeerQuality {
public:
    RollbackPeerQuality(quint64 id, int handle) : m_id(id), m_handle(handle) {}

    // Takes one update's statistics (obtained: the library answered);
    // whether the sample counts as valid. isNew is set when it brought a
    // reply the estimate had not seen.
    bool update(bool obtained, const rbk::NetworkStats& stats, bool& isNew);
    // {"id", "pingMs", "jitterMs"}: the estimate, or -1 and 0 without one or
    // after an invalid sample.
    QJsonObject json(bool valid) const;
    // The rounded values json shows.
    int pingShown(bool valid) const;
    int jitterShown(bool valid) const;

    int handle() const { return m_handle; }

private:
    quint64 m_id;
    int m_handle;
    int m_lastSamples = 0;
    bool m_hasEstimate = false;
    double m_pingMs = 0;
    double m_lastPingMs = 0;
    double m_jitterMs = 0;
};
