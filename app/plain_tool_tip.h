#pragma once

#include <QString>

// A tool tip that shows text exactly as it stands: Qt renders a tool tip
// that looks like markup as rich text, so outside text is escaped and line
// breaks kept.
QString plainToolTip(const QString& text);
