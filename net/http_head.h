#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace vimo::net {

// The head of a small HTTP/1.x answer before its blank line: a 200 status,
// no folded lines, no transfer or content encoding, at most one
// Content-Length of at most 64. contentLength is -1 without one.
struct HttpHead {
    qint64 contentLength = -1;
};

constexpr qint64 kHttpBodyLimit = 64;

bool parseHttpHead(QByteArrayView head, HttpHead& parsed, QString& error);

} // namespace vimo::net
