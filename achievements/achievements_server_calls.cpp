// The server-call hook of the achievements runtime: rcheevos' requests become
// AchievementHttpRequest records, and their answers complete rcheevos'
// callbacks.
#include "achievements/achievements_runtime_impl.h"

#include <QUrl>

namespace {

// Gives each outgoing rcheevos request its own id, parks the callback under it, and later answers
// that callback with a reply, a failure or a cancellation. serverCall finds the runtime behind the
// client, and issueRequest then either refuses on the spot or stores the call and hands its record
// to the transport. completeRequest and cancelPendingRequests take a call out of pendingRequests
// before running its callback. The stored currentOperation lets one operation's calls be cancelled
// while the others keep waiting.
constexpr int kPendingLimit = 32;
// The transport sends at most 1 MiB; a longer body would fail there and be
// retried for ever, so it is refused here.
constexpr qsizetype kRequestBodyLimit = 1048576;
constexpr qsizetype kResponseBodyLimit = 8388608;

// The response points into body without copying it, so the bytes are valid just while the callback
// runs.
void answer(rc_client_server_callback_t callback, void* callbackData, const QByteArray& body, int status)
{
    rc_api_server_response_t response {};
    response.body = body.constData();
    response.body_length = size_t(body.size());
    response.http_status_code = status;
    callback(&response, callbackData);
}

// Answers before the issuing call returns, with a client error that rcheevos does not retry.
void refuse(rc_client_server_callback_t callback, void* callbackData)
{
    answer(callback, callbackData, QByteArrayLiteral("Request unavailable"), RC_API_SERVER_RESPONSE_CLIENT_ERROR);
}

// A ping carries the rich-presence text in its "m" field; it stays here.
QByteArray withoutRichPresence(const QByteArray& body)
{
    const QList<QByteArray> fields = body.split('&');
    if (!fields.contains(QByteArrayLiteral("r=ping")))
        return body;
    QByteArray kept;
    for (const QByteArray& field : fields) {
        // For example, r=ping&u=a&m=text&g=5 becomes r=ping&u=a&g=5.
        if (field.startsWith("m="))
            continue;
        if (!kept.isEmpty())
            kept += '&';
        kept += field;
    }
    return kept;
}

} // namespace

void AchievementsRuntime::Impl::serverCall(const rc_api_request_t* request, rc_client_server_callback_t callback,
                                           void* callbackData, rc_client_t* client)
{
    Impl* const impl = from(client);
    if (!impl || !callback)
        return;
    impl->issueRequest(request, callback, callbackData);
}

void AchievementsRuntime::Impl::issueRequest(const rc_api_request_t* request, rc_client_server_callback_t callback,
                                             void* callbackData)
{
    // With 32 calls waiting the next one is refused. The cancelling test keeps a callback that
    // runs during a cancellation from queueing a new call.
    if (cancelling || !state.enabled || !callbacks.httpRequest || pendingRequests.size() >= kPendingLimit
        || !request || !request->url) {
        refuse(callback, callbackData);
        return;
    }
    AchievementHttpRequest record;
    record.url = QString::fromUtf8(request->url);
    if (!server.acceptsServiceUrl(QUrl(record.url, QUrl::TolerantMode))) {
        refuse(callback, callbackData);
        setStatus("Недопустимый адрес сервера достижений");
        publishState();
        return;
    }
    if (request->post_data)
        record.postData = withoutRichPresence(QByteArray(request->post_data));
    // Measured after the ping field is removed; a body of exactly 1048576 bytes still passes.
    if (record.postData.size() > kRequestBodyLimit) {
        refuse(callback, callbackData);
        return;
    }
    if (request->content_type)
        record.contentType = QString::fromUtf8(request->content_type);
    record.requestId = takeRequestId();
    // Stored before the hand-over, so an answer arriving from inside httpRequest already finds its
    // entry.
    pendingRequests.insert(record.requestId, PendingRequest {callback, callbackData, currentOperation});
    try {
        callbacks.httpRequest(record);
    } catch (...) {
        pendingRequests.remove(record.requestId);
        refuse(callback, callbackData);
    }
}

quint64 AchievementsRuntime::Impl::takeRequestId()
{
    for (;;) {
        // Id 0 is not handed out: after the largest quint64 the counter wraps to 0 and is read as
        // 1. Ids still pending are skipped, so a wrapped counter cannot overwrite a waiting call.
        const quint64 id = nextRequestId == 0 ? 1 : nextRequestId;
        nextRequestId = id + 1;
        if (!pendingRequests.contains(id))
            return id;
    }
}

void AchievementsRuntime::Impl::completeRequest(quint64 id, int status, const QByteArray& body)
{
    // An unknown id, such as a late answer to a cancelled call, is ignored.
    const auto found = pendingRequests.constFind(id);
    if (found == pendingRequests.constEnd())
        return;
    // Copied and erased first, because the callback may issue new requests and so change the hash.
    const PendingRequest pending = *found;
    pendingRequests.erase(found);
    // Requests issued by the callback inherit this call's operation, so cancelling the operation
    // covers its follow-up calls too.
    const Operation saved = std::exchange(currentOperation, pending.operation);
    // Size is tested before status, so an oversized body is a final error, while a transport
    // failure is marked retryable.
    if (body.size() > kResponseBodyLimit)
        answer(pending.callback, pending.callbackData,
               QByteArrayLiteral("RetroAchievements response exceeded size limit"),
               RC_API_SERVER_RESPONSE_CLIENT_ERROR);
    else if (status <= 0)
        answer(pending.callback, pending.callbackData, QByteArrayLiteral("RetroAchievements network request failed"),
               RC_API_SERVER_RESPONSE_RETRYABLE_CLIENT_ERROR);
    else
        answer(pending.callback, pending.callbackData, body, status);
    currentOperation = saved;
    // The callback can change the client's hardcore mode; state.hardcore still holds the last
    // published value, so a difference means listeners are out of date.
    if (hardcoreFlag() != state.hardcore)
        publishState();
}

void AchievementsRuntime::Impl::cancelPendingRequests(bool all, bool login, bool load, bool disc)
{
    // Matching calls are gathered first and answered afterwards, since a callback that issues a
    // request would disturb the iteration. Calls tagged None match just when all is set.
    QList<PendingRequest> cancelled;
    for (auto it = pendingRequests.begin(); it != pendingRequests.end();) {
        const Operation operation = it->operation;
        const bool matches = all || (login && operation == Operation::Login)
            || (load && operation == Operation::GameLoad) || (disc && operation == Operation::DiscCheck);
        if (matches) {
            cancelled.append(*it);
            it = pendingRequests.erase(it);
        } else {
            ++it;
        }
    }
    for (const PendingRequest& pending : cancelled)
        answer(pending.callback, pending.callbackData, QByteArrayLiteral("Request cancelled"),
               RC_API_SERVER_RESPONSE_CLIENT_ERROR);
}
