#pragma once

// The runtime's private state, shared by its source files.

#include "achievements/achievements_runtime.h"
#include "achievements/achievements_token_keeper.h"

#include <rcheevos/rc_client.h>

#include <QHash>

// rcheevos 11 names no "not found" result; the service's answer for an
// unknown set uses this value.
inline constexpr int kRcNotFound = -39;
inline constexpr char kTokenUnsavedText[] = "Вход выполнен, но токен не сохранён";

class AchievementsRuntime::Impl {
public:
    // The operation a server call serves, so that a time-out cancels only
    // that operation's calls.
    enum class Operation { None, Login, GameLoad, DiscCheck };

    struct PendingRequest {
        rc_client_server_callback_t callback = nullptr;
        void* callbackData = nullptr;
        Operation operation = Operation::None;
    };

    Impl(const QString& dataDirectory, AchievementsCallbacks callbacks, const AchievementServer& server,
         Clock clock, std::shared_ptr<AchievementsTokenStore> tokens);
    ~Impl();

    static Impl* from(const rc_client_t* client);

    // Lifecycle and operations (achievements_runtime.cpp).
    void setEnabled(bool enabled, bool hardcore);
    void login(const QString& userName, const QString& password);
    void logout();
    void loadGame(const QString& hash, int consoleId);
    void changeDisc(const QString& hash, int consoleId);
    void unloadGame();
    void checkTimeout();
    void beginGameLoad();
    void abortOperations(bool login, bool load, bool disc);
    void forgetGame();
    // Sets the status; while the login's token is unsaved, that is said after it.
    void setStatus(const char* text, const char* detail = nullptr);
    void showStatus(const QString& message);
    bool isOn() const { return client && state.enabled; }
    // A login runs, or its saved token is still being read.
    bool loginRunning() const { return loginHandle != nullptr || tokenFetching; }
    bool gameLoaded() const { return !loadedGameHash.isEmpty(); }
    bool hardcoreFlag() const;
    void startTimer() { operationStart = clock(); }
    void onLoginCompleted(int result, const char* error);
    void onTokenLoaded(quint64 fetch, const QByteArray& userName, bool done, const QByteArray& token);
    void onGameLoaded(int result, const char* error);
    void onDiscChecked(int result, const char* error);

    // Server calls (achievements_server_calls.cpp).
    static void serverCall(const rc_api_request_t* request, rc_client_server_callback_t callback,
                           void* callbackData, rc_client_t* client);
    void issueRequest(const rc_api_request_t* request, rc_client_server_callback_t callback, void* callbackData);
    void completeRequest(quint64 id, int status, const QByteArray& body);
    // Answers the pending calls of the given operations (all with None
    // meaning every call) as cancelled.
    void cancelPendingRequests(bool all, bool login = false, bool load = false, bool disc = false);
    quint64 takeRequestId();

    // State and notices (achievements_state.cpp).
    void refreshState();
    void publishState();
    void emitNotice(const AchievementNotice& notice);
    void emitLoadFailedNotice();
    void emitGameLoadedNotice();
    static void onClientEvent(const rc_client_event_t* event, rc_client_t* client);

    // Account: the user name of the last login in the account file, its
    // token in the secret store, which answers later
    // (achievements_account.cpp).
    // Starts reading the saved token; false without a saved account.
    bool fetchSavedToken();
    // An answer still due is ignored.
    void cancelTokenFetch();
    // Keeps both parts, or neither with the status "Вход выполнен, но токен
    // не сохранён".
    void saveAccount(const QByteArray& userName, const QByteArray& token);
    void onTokenStored(quint64 write, const QByteArray& userName, const QString& key, bool done);
    // Outdates a save still waiting for its answer.
    void deleteAccount();
    // The login's token could not be kept: the next start asks for the password.
    void markTokenUnsaved();

    const QString dataDirectory;
    AchievementsCallbacks callbacks;
    const AchievementServer server;
    Clock clock;
    rc_client_t* client = nullptr;
    AchievementsState state;
    QHash<quint64, PendingRequest> pendingRequests;
    quint64 nextRequestId = 1;
    rc_client_async_handle_t* loginHandle = nullptr;
    rc_client_async_handle_t* loadHandle = nullptr;
    rc_client_async_handle_t* discHandle = nullptr;
    QByteArray loadedGameHash;
    QByteArray gameHashDigest;
    QByteArray userNameDigest;
    QByteArray pendingGameHash;
    QByteArray discHash;
    int requestedConsoleId = 0;
    bool tokenLogin = false;
    bool cancelling = false;
    qint64 operationStart = -1; // clock() at the start of the running operation; -1 before any
    Operation currentOperation = Operation::None; // the operation whose rcheevos call runs now
    AchievementsTokenKeeper tokens;
    bool tokenFetching = false;
    quint64 tokenFetch = 0; // the current token read; answers of others are ignored
    quint64 accountWrite = 0; // bumped by every save and removal of the account
    QHash<QString, quint64> newestStoreOf; // the accountWrite of each entry's latest store
    bool tokenUnsaved = false; // since the last login's save failed, until the account changes
    QString baseStatus; // the status as last set, without the unsaved-token note
};
