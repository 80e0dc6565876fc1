#pragma once

#include <QByteArray>
#include <QString>

struct lua_State;

// The canonical byte form of a script's timeline value: tagged scalars and
// tables with sorted keys, at most 512 nodes, depth 8 and 16 KiB.
struct TimelineEncoding {
    QByteArray bytes;
    // Empty on success.
    QString error;
    // Bytes plus 8 per node counted, also when the encoding stopped.
    qint64 cost = 0;
    // The protected call's status; not 0 leaves its error on the stack.
    int status = 0;
};

class TimelineCodec {
public:
    static constexpr int kMaxNodes = 512;
    static constexpr qsizetype kMaxBytes = 16384;
    static constexpr int kMaxDepth = 8;
    static constexpr qsizetype kMaxString = 4096;

    // Encodes the value at index of the calling script's state.
    static TimelineEncoding encode(lua_State* state, int index);
    // Pushes the decoded value; raises "Invalid timeline value" on bytes
    // that are not exactly one value.
    static int push(lua_State* state, const QByteArray& bytes);
    // Whether bytes hold exactly one valid value.
    static bool isValid(const QByteArray& bytes);
};
