#pragma once

#include <QtGlobal>

#include <string_view>

struct lua_State;

// Argument checks shared by the script API functions; each raises a Lua
// argument error on misuse.
std::string_view checkStringLength(lua_State* state, int index, size_t maximum);
quint32 checkUnsigned32(lua_State* state, int index);
// A string of at most 128 bytes, not blank once trimmed, without control
// characters; returned untrimmed.
std::string_view checkName(lua_State* state, int index);
// Pushes the refusal results nil and text; returns their count.
int scriptRefusal(lua_State* state, const char* text);
