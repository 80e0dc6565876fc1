// The head of an HTTPS echo service's answer: refused or read with a
// Content-Length within the body limit; the same head reads the same again.
#include "fuzz_input.h"
#include "net/http_head.h"

#include <cstdint>

using namespace vimo::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray head(reinterpret_cast<const char*>(data), qsizetype(size));
    HttpHead parsed;
    QString error;
    const bool ok = parseHttpHead(head, parsed, error);
    require(ok || !error.isEmpty());
    if (!ok)
        return 0;
    require(parsed.contentLength >= -1 && parsed.contentLength <= kHttpBodyLimit);
    require(head.startsWith("HTTP/1.0 200") || head.trimmed().startsWith("HTTP/1."));
    HttpHead again;
    require(parseHttpHead(head, again, error) && again.contentLength == parsed.contentLength);
    return 0;
}
