#pragma once

#include <QString>

class QSettings;

// Whether "settings.ini" keeps what the window writes to it, told to the user
// once a run: at start when the file or its folder takes no writes, else at
// the first write of changed settings that fails. The changed values stay in
// force until the program ends; a later failure of the same run is not told
// again.
class SettingsSaveCheck {
public:
    explicit SettingsSaveCheck(QSettings& settings);

    // The text to tell at start; empty when the file can be written.
    QString checkAtStart();
    // Writes the pending changes out; the text to tell when that failed and
    // the user was not told yet, else empty.
    QString save();
    // As save, for a write another settings object on the same file made
    // and saw fail (the input manager's).
    QString writeFailed();

private:
    QString tellOnce(const QString& cause);
    QString refusal() const;

    QSettings& m_settings;
    bool m_told = false;
};
