/*
 * Gives each input test an InputManager with a settings.ini in its own temporary directory, so
 * tests cannot see each other's values. A test may write raw keys first, must call createInput
 * before editPlayer, and can then read the file back through a separate QSettings. lastMask goes
 * through a signal spy for a player's latest mask.
 */
#pragma once

#include "input/input_manager.h"

#include "media/qt_printers.h"

#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// GoogleTest finds this by argument-dependent lookup, so it has to stay in PadBinding's namespace.
inline void PrintTo(const PadBinding& binding, std::ostream* out)
{
    *out << '{' << binding.kind << ", " << binding.index << ", " << binding.value << '}';
}

// An input manager on a settings.ini of its own.
class InputFixture : public ::testing::Test {
protected:
    // Declared before the manager and so destroyed after it: the directory outlives its user.
    QTemporaryDir data;
    std::unique_ptr<InputManager> input;

    QString settingsPath() const { return QDir(data.path()).filePath(QStringLiteral("settings.ini")); }

    void writeSettings(const QVariantMap& values) const
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            settings.setValue(it.key(), it.value());
    }

    QVariant stored(const QString& key) const { return QSettings(settingsPath(), QSettings::IniFormat).value(key); }

    // The keys under a group of the file, sorted.
    QStringList storedKeys(const QString& group) const
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.beginGroup(group);
        QStringList keys = settings.allKeys();
        keys.sort();
        return keys;
    }

    InputManager& createInput()
    {
        // On a second call the old manager is destroyed only after the new one is built;
        // references and spies on the old one are then useless.
        input = std::make_unique<InputManager>(settingsPath());
        return *input;
    }

    // A player changed by edit and stored through setPlayerConfig.
    template<typename Edit>
    void editPlayer(int profile, int player, Edit edit)
    {
        PlayerConfig config = input->playerConfig(profile, player);
        edit(config);
        input->setPlayerConfig(profile, player, config);
    }
};

// The mask of a player as the last maskChanged gave it.
inline uint lastMask(const QSignalSpy& spy, uint player, uint fallback = 0)
{
    uint mask = fallback;
    for (const QList<QVariant>& arguments : spy) {
        if (arguments.at(0).toUInt() == player)
            mask = arguments.at(1).toUInt();
    }
    return mask;
}
