#include "input/input_manager.h"

InputManager::InputManager(const QString& settingsFile, QObject* parent)
    : QObject(parent)
    , settingsFileName(settingsFile)
{
}

bool InputManager::isConnected(int port) const
{
    return port == 0;
}

bool InputManager::sixButton(int port) const
{
    return isPort(port);
}

int InputManager::deviceType(int) const
{
    return 0;
}

bool InputManager::aimsWithMouse(int port) const
{
    return isPort(port) && port != 2;
}

int InputManager::mouseSensitivity(int) const
{
    return 100;
}

quint32 InputManager::gunButtonMask(int, int) const
{
    return 0;
}

int InputManager::commandKey(int, int) const
{
    return 0;
}

void InputManager::setSystem(int profile)
{
    if (profile < 0 || profile > 4)
        return;
    activeProfile = profile;
    emit adapterChanged(effectiveAdapter());
    for (int port = 0; port < kPortCount; ++port) {
        emit connectionChanged(port, isConnected(port));
        emit controllerTypeChanged(port, sixButton(port));
        emit deviceTypeChanged(port, deviceType(port));
    }
}

void InputManager::setJcartEnabled(bool)
{
}

void InputManager::applyMovieControllers(const QByteArray&)
{
}

bool InputManager::handleKey(int, bool)
{
    return false;
}

bool InputManager::isGameKey(int) const
{
    return false;
}

void InputManager::releaseAllKeys()
{
}

void InputManager::setKeyboardActive(bool)
{
}

void InputManager::setBackgroundGamepadActive(bool)
{
}

void InputManager::poll()
{
}
