#pragma once

#include <Qt>

// The frame of the netplay windows: title and close button, no minimise or
// maximise button.
inline constexpr Qt::WindowFlags kNetplayWindowFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
    | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
