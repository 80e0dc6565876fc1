#pragma once

#include <QStringList>

class QLabel;
class QToolButton;
class QWidget;

// The scripting API reference lines, in menu order; shown untranslated.
const QStringList& luaApiHints();

// The "API hints" tool button: its menu names each hint up to its first "(";
// a chosen hint appears whole in `hintLabel`, which then stays visible.
QToolButton* createLuaApiHintsButton(QLabel* hintLabel, QWidget* parent);
