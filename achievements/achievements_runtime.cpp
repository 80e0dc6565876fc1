// Lifecycle, enabling, login, logout, game load, disc change, time-outs and
// the per-frame calls of the achievements runtime.
#include "achievements/achievements_account_file.h"
#include "achievements/achievements_runtime_impl.h"

#include "app/text_lookup.h"
#include "platform/monotonic_clock.h"

#include <QCryptographicHash>
#include <QMutex>

#include <utility>

namespace {

// Compared in checkTimeout with the time since operationStart, for a login, a game load or a disc
// check.
constexpr qint64 kOperationTimeoutMs = 15000;

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// 32 hexadecimal digits, as Latin-1.
bool isGameHash(const QByteArray& hash)
{
    if (hash.size() != 32)
        return false;
    for (const char c : hash) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// Nanoseconds become milliseconds here. The clock is monotonic, so setting the system time neither
// triggers nor delays a time-out.
AchievementsRuntime::Clock steadyClock()
{
    return [] { return vc::platform::monotonicNanoseconds() / 1000000; };
}

// rcheevos gets the runtime's own clock, so a clock passed to the constructor drives both its
// timing and the time-outs here.
rc_clock_t clientMilliseconds(const rc_client_t* client)
{
    AchievementsRuntime::Impl* const impl = AchievementsRuntime::Impl::from(client);
    return impl ? rc_clock_t(impl->clock()) : 0;
}

// A result of 0 tells rcheevos that no bytes were read, which is the answer while achievements are
// off or no reader is set.
uint32_t readMemoryCallback(uint32_t address, uint8_t* buffer, uint32_t size, rc_client_t* client)
{
    AchievementsRuntime::Impl* const impl = AchievementsRuntime::Impl::from(client);
    if (!impl || !impl->callbacks.readMemory || !impl->state.enabled)
        return 0;
    // An exception must not unwind through rcheevos, which is C code.
    try {
        return impl->callbacks.readMemory(address, buffer, size);
    } catch (...) {
        return 0;
    }
}

// Adapts a member function to the C callback of rcheevos. While cancelling is set the result is
// dropped, so an abort or logout started by the runtime cannot change state halfway through a
// teardown; the code that cancels resets the handles and fields itself.
template <void (AchievementsRuntime::Impl::*Completion)(int, const char*)>
void completion(int result, const char* error, rc_client_t* client, void*)
{
    AchievementsRuntime::Impl* const impl = AchievementsRuntime::Impl::from(client);
    if (impl && !impl->cancelling)
        (impl->*Completion)(result, error);
}

// rcheevos keeps one service host for the whole process; it is written only
// when a runtime names another one, so that runtimes on several threads
// (tests) do not write it at once.
void applyServiceHost(const rc_client_t* client, const QString& address)
{
    static QMutex lock;
    static QString applied;
    const QMutexLocker locker(&lock);
    if (applied == address)
        return;
    applied = address;
    rc_client_set_host(client, address.toUtf8().constData());
}

// Marks the server calls an rcheevos call issues as the given operation's.
class OperationScope {
public:
    // Holds the mark for the length of one rcheevos call. The destructor restores the previous
    // operation, so scopes can nest and calls issued afterwards do not inherit this mark.
    OperationScope(AchievementsRuntime::Impl& impl, AchievementsRuntime::Impl::Operation operation)
        : impl(impl)
        , saved(std::exchange(impl.currentOperation, operation))
    {
    }
    ~OperationScope() { impl.currentOperation = saved; }
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

private:
    AchievementsRuntime::Impl& impl;
    const AchievementsRuntime::Impl::Operation saved;
};

} // namespace

// An empty clock or token store is replaced by the monotonic clock or the keychain store.
AchievementsRuntime::AchievementsRuntime(const QString& dataDirectory, AchievementsCallbacks callbacks,
                                         const AchievementServer& server, Clock clock,
                                         std::shared_ptr<AchievementsTokenStore> tokens)
    : d(std::make_unique<Impl>(dataDirectory, std::move(callbacks), server,
                               clock ? std::move(clock) : steadyClock(),
                               tokens ? std::move(tokens) : createKeychainTokenStore()))
{
}

AchievementsRuntime::~AchievementsRuntime() = default;

AchievementsRuntime::Impl::Impl(const QString& dataDirectory, AchievementsCallbacks callbacks,
                                 const AchievementServer& server, Clock clock,
                                 std::shared_ptr<AchievementsTokenStore> tokens)
    : dataDirectory(dataDirectory)
    , callbacks(std::move(callbacks))
    , server(server)
    , clock(std::move(clock))
    , tokens(std::move(tokens))
{
    setStatus("Достижения выключены");
    // If this fails, client stays null for the object's life, and the methods that use it return
    // early.
    client = rc_client_create(readMemoryCallback, serverCall);
    if (!client) {
        setStatus("Не удалось создать клиент достижений");
        return;
    }
    // The callbacks find their runtime through this pointer, so it is set before anything that
    // could invoke them.
    rc_client_set_userdata(client, this);
    rc_client_set_event_handler(client, onClientEvent);
    rc_client_set_get_time_millisecs_function(client, clientMilliseconds);
    applyServiceHost(client, server.address());
    // A new rcheevos client starts with hardcore on; it stays off here until setEnabled asks for
    // it.
    rc_client_set_hardcore_enabled(client, 0);
}

AchievementsRuntime::Impl::~Impl()
{
    // Set first, so that completions fired by the aborts or by destroying the client do not run on
    // an object being torn down.
    cancelling = true;
    if (client) {
        abortOperations(true, true, true);
        cancelPendingRequests(true);
        rc_client_destroy(client);
    }
}

AchievementsRuntime::Impl* AchievementsRuntime::Impl::from(const rc_client_t* client)
{
    return client ? static_cast<Impl*>(rc_client_get_userdata(client)) : nullptr;
}

// The text is the translation key, so it is translated before the detail is inserted. A null
// detail becomes an empty string.
void AchievementsRuntime::Impl::setStatus(const char* text, const char* detail)
{
    QString message = translateText(QString::fromUtf8(text));
    if (message.contains(QLatin1String("%1")))
        message = message.arg(QString::fromUtf8(detail ? detail : ""));
    showStatus(message);
}

void AchievementsRuntime::Impl::showStatus(const QString& message)
{
    // The message is kept without its suffix, so showing baseStatus again does not append the
    // unsaved-token note twice. When the message is that note itself, it is shown alone.
    baseStatus = message;
    const QString unsaved = translateText(QString::fromUtf8(kTokenUnsavedText));
    state.statusMessage = tokenUnsaved && message != unsaved ? message + QStringLiteral(" · ") + unsaved : message;
}

bool AchievementsRuntime::Impl::hardcoreFlag() const
{
    return client && state.enabled && rc_client_get_hardcore_enabled(client) != 0;
}

// Aborts the chosen operations that are running. The handles are not cleared here: a caller that
// goes on using the client must set them to null or replace them.
void AchievementsRuntime::Impl::abortOperations(bool login, bool load, bool disc)
{
    if (login && loginHandle)
        rc_client_abort_async(client, loginHandle);
    if (load && loadHandle)
        rc_client_abort_async(client, loadHandle);
    if (disc && discHandle)
        rc_client_abort_async(client, discHandle);
}

// Clears just the published description of the game. Hashes, handles and the loading flag are left
// to the caller, which may still need them, as login does to reload the game.
void AchievementsRuntime::Impl::forgetGame()
{
    state.gameId = 0;
    state.achievementCount = 0;
    state.unlockedCount = 0;
    state.unlockedPoints = 0;
    state.gameTitle.clear();
    state.achievements.clear();
}

// Switching off ends the whole session but leaves the saved account, so switching on again can log
// in by token. Switching on while already on changes the hardcore mode alone.
void AchievementsRuntime::Impl::setEnabled(bool enabled, bool hardcore)
{
    if (!client) {
        publishState();
        return;
    }
    if (!enabled && state.enabled) {
        // Keeps the completions of the aborted calls from running between here and the end of the
        // reset. The state is published once, after all fields agree.
        cancelling = true;
        cancelTokenFetch();
        abortOperations(true, true, true);
        cancelPendingRequests(true);
        rc_client_unload_game(client);
        rc_client_logout(client);
        loginHandle = loadHandle = discHandle = nullptr;
        pendingGameHash.clear();
        discHash.clear();
        loadedGameHash.clear();
        gameHashDigest.clear();
        userNameDigest.clear();
        state.loggedIn = state.loading = state.disconnected = false;
        state.userName.clear();
        forgetGame();
        state.enabled = false;
        setStatus("Достижения выключены");
        cancelling = false;
        publishState();
        return;
    }
    const bool wasOn = state.enabled;
    state.enabled = enabled;
    if (enabled)
        rc_client_set_hardcore_enabled(client, hardcore ? 1 : 0);
    if (!enabled || wasOn) {
        publishState();
        return;
    }
    setStatus("Войдите в RetroAchievements");
    publishState();
    // Without a saved account the request to log in stays as the status. Otherwise the store
    // answers later and onTokenLoaded starts the login.
    if (!fetchSavedToken())
        return;
    // Tells onLoginCompleted that a rejected login means a stale saved token, not a mistyped
    // password.
    tokenLogin = true;
    setStatus("Вход в RetroAchievements…");
    publishState();
}

// The saved token's answer, however late: the login by token starts now,
// with its own time limit.
void AchievementsRuntime::Impl::onTokenLoaded(quint64 fetch, const QByteArray& userName, bool done,
                                             const QByteArray& token)
{
    // Each fetch and each cancel raises tokenFetch. If fetch 4 is cancelled the counter is 5, and
    // the late answer carrying 4 is ignored.
    if (fetch != tokenFetch || !tokenFetching)
        return;
    tokenFetching = false;
    if (!isOn())
        return;
    if (!done || token.isEmpty() || token.size() > kAccountTokenLimit) {
        // loadGame may have set this while its game waited for the login that now does not come.
        state.loading = false;
        setStatus(pendingGameHash.isEmpty() ? "Войдите в RetroAchievements"
                                            : "Для достижений нужен вход в RetroAchievements");
        publishState();
        return;
    }
    startTimer();
    const OperationScope scope(*this, Operation::Login);
    loginHandle = rc_client_begin_login_with_token(client, userName.constData(), token.constData(),
                                                   completion<&Impl::onLoginCompleted>, nullptr);
}

void AchievementsRuntime::Impl::login(const QString& userName, const QString& password)
{
    if (!isOn())
        return;
    cancelTokenFetch();
    // A session that is running or complete is ended first, but its game is remembered for the new
    // user.
    if (loginHandle || state.loggedIn || loadHandle || discHandle) {
        cancelling = true;
        abortOperations(true, true, true);
        cancelPendingRequests(true);
        // The loaded hash goes first, then the one still being loaded. It ends up in
        // pendingGameHash, from which onLoginCompleted starts the load again. During a disc check
        // that is the old disc, as discHash is cleared.
        if (loadedGameHash.isEmpty())
            loadedGameHash = pendingGameHash;
        if (!loadedGameHash.isEmpty())
            pendingGameHash = loadedGameHash;
        rc_client_unload_game(client);
        rc_client_logout(client);
        loginHandle = loadHandle = discHandle = nullptr;
        discHash.clear();
        state.loggedIn = false;
        state.userName.clear();
        userNameDigest.clear();
        forgetGame();
        loadedGameHash.clear();
        gameHashDigest.clear();
        cancelling = false;
    }
    // The previous account goes before the attempt, so a failed login does not bring the old user
    // back at the next start. This also clears tokenUnsaved, and so the next status carries no
    // note about the old token.
    deleteAccount();
    tokenLogin = false;
    startTimer();
    setStatus("Вход в RetroAchievements…");
    publishState();
    const OperationScope scope(*this, Operation::Login);
    loginHandle = rc_client_begin_login_with_password(client, userName.toUtf8().constData(),
                                                      password.toUtf8().constData(),
                                                      completion<&Impl::onLoginCompleted>, nullptr);
}

void AchievementsRuntime::Impl::onLoginCompleted(int result, const char* error)
{
    loginHandle = nullptr;
    if (result != RC_OK) {
        state.loggedIn = false;
        state.loading = false;
        setStatus("Вход в RetroAchievements не выполнен: %1", error);
        // Only a refused or expired token deletes the account. After a network failure it is kept
        // and can be tried again when achievements are next enabled.
        if (tokenLogin && (result == RC_INVALID_CREDENTIALS || result == RC_EXPIRED_TOKEN))
            deleteAccount();
        publishState();
        // The waiting hash is not cleared, so a later successful login still loads the game.
        if (!pendingGameHash.isEmpty())
            emitLoadFailedNotice();
        return;
    }
    const rc_client_user_t* const user = rc_client_get_user_info(client);
    state.loggedIn = user != nullptr;
    state.userName = user && user->username ? QString::fromUtf8(user->username) : QString();
    // Taken from the name the server returned, not the one typed, because saved progress is
    // matched against this digest.
    userNameDigest = sha256(state.userName.toUtf8());
    // Must come before saveAccount: markTokenUnsaved recognizes this very status and replaces it
    // when the token cannot be kept.
    setStatus("RetroAchievements: вход выполнен");
    if (user && user->username && *user->username && user->token && *user->token)
        saveAccount(QByteArray(user->username), QByteArray(user->token));
    publishState();
    if (!pendingGameHash.isEmpty() && state.enabled && state.loggedIn)
        beginGameLoad();
}

// Needs a logged-in user and a hash in pendingGameHash. The hash stays there during the load, and
// onGameLoaded copies it to loadedGameHash on success.
void AchievementsRuntime::Impl::beginGameLoad()
{
    state.loading = true;
    startTimer();
    setStatus("Загрузка достижений…");
    publishState();
    const OperationScope scope(*this, Operation::GameLoad);
    loadHandle = rc_client_begin_load_game(client, pendingGameHash.constData(), completion<&Impl::onGameLoaded>,
                                           nullptr);
}

void AchievementsRuntime::Impl::logout()
{
    cancelTokenFetch();
    // Done before the client test, so the saved account is removed even when no client could be
    // created. Unlike switching off, a logout leaves state.enabled as it is.
    deleteAccount();
    if (!client)
        return;
    cancelling = true;
    abortOperations(true, true, true);
    cancelPendingRequests(true);
    rc_client_unload_game(client);
    rc_client_logout(client);
    loginHandle = loadHandle = discHandle = nullptr;
    pendingGameHash.clear();
    discHash.clear();
    loadedGameHash.clear();
    gameHashDigest.clear();
    userNameDigest.clear();
    state.loggedIn = state.loading = state.disconnected = false;
    state.userName.clear();
    forgetGame();
    setStatus("Выход из RetroAchievements выполнен");
    cancelling = false;
    publishState();
}

void AchievementsRuntime::Impl::loadGame(const QString& hash, int consoleId)
{
    if (!isOn())
        return;
    const QByteArray bytes = hash.toLatin1();
    if (!isGameHash(bytes)) {
        // The earlier game is unloaded too, as its achievements must not go on counting for a game
        // without a usable hash. The status is set afterwards because unloadGame publishes the
        // state itself.
        unloadGame();
        setStatus("Неверный хеш игры RetroAchievements");
        publishState();
        return;
    }
    // The login is left out: if one is running it goes on, and its completion loads the hash
    // stored below.
    abortOperations(false, true, true);
    loadHandle = discHandle = nullptr;
    discHash.clear();
    rc_client_unload_game(client);
    loadedGameHash.clear();
    gameHashDigest.clear();
    pendingGameHash = bytes;
    requestedConsoleId = consoleId;
    startTimer();
    forgetGame();
    if (!state.loggedIn) {
        // Loading is reported only if a login is under way. Otherwise the hash simply waits in
        // pendingGameHash for a later login.
        state.loading = loginRunning();
        setStatus(loginRunning() ? "Ожидание входа в RetroAchievements…"
                                 : "Для достижений нужен вход в RetroAchievements");
        publishState();
        return;
    }
    beginGameLoad();
}

void AchievementsRuntime::Impl::onGameLoaded(int result, const char* error)
{
    loadHandle = nullptr;
    state.loading = false;
    if (result != RC_OK) {
        setStatus("Достижения для игры недоступны: %1", error);
        // pendingGameHash is kept, so logging in again retries this game.
        loadedGameHash.clear();
        gameHashDigest.clear();
        publishState();
        // These two codes mean there is no set for the game, an ordinary case that gets a status
        // but no failure notice.
        if (result != RC_NO_GAME_LOADED && result != kRcNotFound)
            emitLoadFailedNotice();
        return;
    }
    const rc_client_game_t* const game = rc_client_get_game_info(client);
    // A requested console of 0 accepts any set. With 7 requested and a set for console 12, the
    // game is unloaded again below.
    if (game && game->id != 0 && (requestedConsoleId == 0 || quint32(requestedConsoleId) == game->console_id)) {
        loadedGameHash = pendingGameHash;
        gameHashDigest = sha256(loadedGameHash);
        setStatus("Достижения загружены");
        refreshState();
        emitGameLoadedNotice();
        return;
    }
    rc_client_unload_game(client);
    loadedGameHash.clear();
    gameHashDigest.clear();
    setStatus("Игра RetroAchievements не совпадает с запущенной системой");
    publishState();
    emitLoadFailedNotice();
}

void AchievementsRuntime::Impl::changeDisc(const QString& hash, int consoleId)
{
    if (!isOn() || !state.loggedIn)
        return;
    // rcheevos shows no game while its set loads: that load goes on, and
    // the new disc is not tested.
    if (loadHandle) {
        setStatus("Дождитесь загрузки достижений перед сменой диска");
        publishState();
        return;
    }
    const QByteArray bytes = hash.toLatin1();
    const rc_client_game_t* const game = rc_client_get_game_info(client);
    // A disc can only be checked against a loaded game of the same console. Otherwise that game is
    // unloaded, so that it does not run on with an unchecked disc.
    if (!isGameHash(bytes) || !game || game->id == 0 || (consoleId != 0 && quint32(consoleId) != game->console_id)) {
        unloadGame();
        setStatus("Невозможно проверить новый диск RetroAchievements");
        publishState();
        return;
    }
    abortOperations(false, false, true);
    // The candidate is kept apart: loadedGameHash and gameHashDigest go on naming the old disc
    // until onDiscChecked accepts the new one.
    discHash = bytes;
    state.loading = true;
    setStatus("Проверка нового диска…");
    startTimer();
    publishState();
    const OperationScope scope(*this, Operation::DiscCheck);
    discHandle = rc_client_begin_change_media_from_hash(client, discHash.constData(),
                                                        completion<&Impl::onDiscChecked>, nullptr);
}

void AchievementsRuntime::Impl::onDiscChecked(int result, const char* error)
{
    state.loading = false;
    discHandle = nullptr;
    // RC_HARDCORE_DISABLED also means the disc was accepted, but the session goes on without
    // hardcore.
    if (result == RC_OK || result == RC_HARDCORE_DISABLED) {
        loadedGameHash = discHash;
        gameHashDigest = sha256(loadedGameHash);
        // A new login reloads the game from this hash, so it has to follow the disc.
        pendingGameHash = loadedGameHash;
        setStatus(result == RC_OK ? "Диск проверен RetroAchievements"
                                  : "RetroAchievements отключил Hardcore для этого диска");
    } else {
        rc_client_unload_game(client);
        loadedGameHash.clear();
        gameHashDigest.clear();
        // Unlike after a failed load, the hash is dropped, and a later login does not bring the
        // game back.
        pendingGameHash.clear();
        forgetGame();
        setStatus("Достижения отключены после смены диска: %1", error);
    }
    discHash.clear();
    publishState();
    if (result != RC_OK && result != RC_NO_GAME_LOADED && result != RC_HARDCORE_DISABLED && result != kRcNotFound)
        emitLoadFailedNotice();
}

void AchievementsRuntime::Impl::unloadGame()
{
    if (!client)
        return;
    // The login is not aborted; with pendingGameHash cleared below, its completion loads nothing.
    abortOperations(false, true, true);
    loadHandle = discHandle = nullptr;
    discHash.clear();
    rc_client_unload_game(client);
    loadedGameHash.clear();
    gameHashDigest.clear();
    pendingGameHash.clear();
    state.loading = false;
    forgetGame();
    publishState();
}

// Only the operation that timed out is cancelled, with its own server calls;
// unlocks and other calls waiting meanwhile stay pending.
void AchievementsRuntime::Impl::checkTimeout()
{
    // The secret store bounds its own answer; the login's time starts then.
    if (tokenFetching)
        return;
    // A limit of 15000 ms means that an operation started at 1000 is cancelled by the first check
    // at 16000 or later. A negative operationStart disables the check.
    if (!(state.loading || loginHandle) || operationStart < 0 || clock() - operationStart < kOperationTimeoutMs)
        return;
    // These three are read before the reset below clears the handles and hashes they depend on. A
    // game counts as waiting even if only the login before it was running.
    const bool gameWaiting = !pendingGameHash.isEmpty() || !discHash.isEmpty();
    const bool loginRan = loginHandle != nullptr;
    const bool gameRan = loadHandle != nullptr || discHandle != nullptr;
    cancelling = true;
    abortOperations(true, true, true);
    cancelPendingRequests(false, true, true, true);
    if (gameRan)
        rc_client_unload_game(client);
    // The user is logged out only if the login itself timed out; after a slow game load or disc
    // check the session stays usable.
    if (loginRan) {
        rc_client_logout(client);
        state.loggedIn = false;
        state.userName.clear();
        userNameDigest.clear();
    }
    if (gameRan) {
        loadedGameHash.clear();
        gameHashDigest.clear();
        forgetGame();
    }
    loginHandle = loadHandle = discHandle = nullptr;
    pendingGameHash.clear();
    discHash.clear();
    state.loading = false;
    setStatus("Время ожидания RetroAchievements истекло");
    cancelling = false;
    publishState();
    if (gameWaiting)
        emitLoadFailedNotice();
}

// ---- The public face --------------------------------------------------------

void AchievementsRuntime::setEnabled(bool enabled, bool hardcore)
{
    d->setEnabled(enabled, hardcore);
    d->tokens.deliver();
}

void AchievementsRuntime::login(const QString& userName, const QString& password)
{
    d->login(userName, password);
    d->tokens.deliver();
}

void AchievementsRuntime::logout()
{
    d->logout();
    d->tokens.deliver();
}

void AchievementsRuntime::loadGame(const QString& hash, int consoleId)
{
    d->loadGame(hash, consoleId);
}

void AchievementsRuntime::changeDisc(const QString& hash, int consoleId)
{
    d->changeDisc(hash, consoleId);
}

void AchievementsRuntime::unloadGame()
{
    d->unloadGame();
}

void AchievementsRuntime::doFrame()
{
    // Comes before the isOn test, so answers of the token store are handled with achievements off
    // as well, such as that of a store begun shortly before.
    d->tokens.deliver();
    if (!d->isOn())
        return;
    d->checkTimeout();
    rc_client_do_frame(d->client);
    // rcheevos can change hardcore on its own during a frame, so the flag is compared with the
    // published one afterwards.
    if (d->hardcoreFlag() != d->state.hardcore)
        d->publishState();
}

// The counterpart of doFrame for times when no frame is emulated: time-outs and the periodic work
// of rcheevos go on, but no achievement conditions are evaluated.
void AchievementsRuntime::idle()
{
    d->tokens.deliver();
    if (!d->isOn())
        return;
    d->checkTimeout();
    rc_client_idle(d->client);
    if (d->hardcoreFlag() != d->state.hardcore)
        d->publishState();
}

void AchievementsRuntime::reset()
{
    if (d->isOn())
        rc_client_reset(d->client);
}

// rcheevos may refuse a pause that follows the last one too soon; framesRemaining then tells how
// many frames are still to run. It is 0 when achievements are off, and may be null.
bool AchievementsRuntime::canPause(quint32* framesRemaining) const
{
    if (framesRemaining)
        *framesRemaining = 0;
    if (!d->isOn())
        return true;
    uint32_t frames = 0;
    const bool allowed = rc_client_can_pause(d->client, &frames) != 0;
    if (framesRemaining)
        *framesRemaining = frames;
    return allowed;
}

bool AchievementsRuntime::wantsGameIdentity() const
{
    // Already true while a login runs, because a hash passed to loadGame then waits for its
    // completion.
    return d->state.enabled && (d->state.loggedIn || d->loginRunning());
}

bool AchievementsRuntime::isLoadingGame() const
{
    return d->state.loading;
}

void AchievementsRuntime::refreshState()
{
    d->refreshState();
}

void AchievementsRuntime::completeRequest(quint64 id, int status, const QByteArray& body)
{
    d->completeRequest(id, status, body);
    d->tokens.deliver();
}

void AchievementsRuntime::cancelRequests()
{
    // The earlier value is restored rather than false, so a call made in the middle of another
    // cancellation does not end that one early.
    const bool saved = std::exchange(d->cancelling, true);
    d->cancelPendingRequests(true);
    d->cancelling = saved;
}

const AchievementsState& AchievementsRuntime::state() const
{
    return d->state;
}
