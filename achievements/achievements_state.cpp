// The achievements runtime's published state, its rebuild from rcheevos, its
// notices and rcheevos' event handler.
#include "achievements/achievements_runtime_impl.h"

#include "app/text_lookup.h"

#include <QSet>

#include <algorithm>

namespace {

// Copies what rcheevos knows about the current game into the plain state record and hands that
// record, along with one-off notices, to the session's callbacks. refreshState rebuilds the game
// part from the client and ends in publishState, which can also be called alone when just the
// status or a flag has changed. onClientEvent is the entry point from rcheevos: an unlock or a
// completed game sends a notice and then rebuilds, while connection and server errors update the
// status and publish. The text is copied into Qt strings, so the record does not depend on
// rcheevos' memory.
constexpr quint32 kAvailabilityIdFloor = 101000000;

QString utf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// The state argument selects the badge variant, not the achievement's actual state; entryOf asks
// for both. A failed lookup gives an empty string.
QString achievementImage(const rc_client_achievement_t* achievement, int state)
{
    char url[512] = {};
    if (rc_client_achievement_get_image_url(achievement, state, url, sizeof url) != RC_OK)
        return {};
    return QString::fromUtf8(url);
}

QString gameImage(const rc_client_game_t* game)
{
    // A null game, or a URL that cannot be built into the buffer, yields an empty string.
    char url[512] = {};
    if (!game || rc_client_game_get_image_url(game, url, sizeof url) != RC_OK)
        return {};
    return QString::fromUtf8(url);
}

AchievementEntry entryOf(const rc_client_achievement_t& achievement)
{
    AchievementEntry entry;
    entry.id = achievement.id;
    entry.points = achievement.points;
    entry.title = utf8(achievement.title);
    entry.description = utf8(achievement.description);
    entry.badgeUrl = achievementImage(&achievement, RC_CLIENT_ACHIEVEMENT_STATE_UNLOCKED);
    entry.lockedBadgeUrl = achievementImage(&achievement, RC_CLIENT_ACHIEVEMENT_STATE_ACTIVE);
    // The text sits in a fixed-size array, so the length is bounded by the array and reading stops
    // there even without a terminator.
    entry.measuredProgress = QString::fromUtf8(achievement.measured_progress,
                                               qsizetype(qstrnlen(achievement.measured_progress,
                                                                  sizeof achievement.measured_progress)));
    entry.rarity = double(achievement.rarity);
    entry.rarityHardcore = double(achievement.rarity_hardcore);
    // unlocked is a bit mask: a value of 3 has both bits and sets both flags, while 1 sets just
    // the softcore one.
    entry.unlockedSoftcore = (achievement.unlocked & RC_CLIENT_ACHIEVEMENT_UNLOCKED_SOFTCORE) != 0;
    entry.unlockedHardcore = (achievement.unlocked & RC_CLIENT_ACHIEVEMENT_UNLOCKED_HARDCORE) != 0;
    // Either sign is enough: the disabled state or a place in the unsupported bucket.
    entry.unsupported = achievement.state == RC_CLIENT_ACHIEVEMENT_STATE_DISABLED
        || achievement.bucket == RC_CLIENT_ACHIEVEMENT_BUCKET_UNSUPPORTED;
    entry.type = achievement.type;
    return entry;
}

} // namespace

void AchievementsRuntime::Impl::refreshState()
{
    // Everything about the game is cleared or overwritten first, so with no client or no game the
    // published state holds id 0, an empty title, zero counts and no entries.
    state.achievements.clear();
    const rc_client_game_t* const game = client ? rc_client_get_game_info(client) : nullptr;
    state.gameId = game ? game->id : 0;
    state.gameTitle = game ? utf8(game->title) : QString();
    state.achievementCount = state.unlockedCount = state.unlockedPoints = 0;
    // A game record with id 0 keeps its title but gets no counts and no list.
    if (game && game->id != 0) {
        rc_client_user_game_summary_t summary {};
        rc_client_get_user_game_summary(client, &summary);
        state.achievementCount = summary.num_core_achievements;
        state.unlockedCount = summary.num_unlocked_achievements;
        state.unlockedPoints = summary.points_unlocked;
        rc_client_achievement_list_t* const list = rc_client_create_achievement_list(
            client, RC_CLIENT_ACHIEVEMENT_CATEGORY_CORE, RC_CLIENT_ACHIEVEMENT_LIST_GROUPING_LOCK_STATE);
        if (list) {
            // An id met again in a later bucket is skipped, so the state holds one entry for each
            // achievement.
            QSet<quint32> seen;
            for (uint32_t b = 0; b < list->num_buckets; ++b) {
                const rc_client_achievement_bucket_t& bucket = list->buckets[b];
                for (uint32_t a = 0; a < bucket.num_achievements; ++a) {
                    const rc_client_achievement_t* const achievement = bucket.achievements[a];
                    if (!achievement || seen.contains(achievement->id))
                        continue;
                    seen.insert(achievement->id);
                    state.achievements.append(entryOf(*achievement));
                }
            }
            // The list is ours to release; the entries are full copies and outlive it.
            rc_client_destroy_achievement_list(list);
        }
        // Buckets group by lock state, so an unlock would move an entry; sorting by id keeps its
        // position stable between rebuilds.
        std::sort(state.achievements.begin(), state.achievements.end(),
                  [](const AchievementEntry& a, const AchievementEntry& b) { return a.id < b.id; });
    }
    publishState();
}

void AchievementsRuntime::Impl::publishState()
{
    // The flag is read from the client at each publication, so callers need not update it
    // themselves. completeRequest compares against this value to detect a change.
    state.hardcore = hardcoreFlag();
    if (callbacks.stateChanged)
        callbacks.stateChanged(state);
}

void AchievementsRuntime::Impl::emitNotice(const AchievementNotice& notice)
{
    if (callbacks.notice)
        callbacks.notice(notice);
}

void AchievementsRuntime::Impl::emitLoadFailedNotice()
{
    AchievementNotice notice;
    notice.kind = AchievementNotice::LoadFailed;
    notice.title = translateText(QStringLiteral("Не удалось загрузить достижения"));
    emitNotice(notice);
}

// Title and counts are taken from the state, so refreshState has to run for the new game
// beforehand. With 5 of 40 unlocked the description reads "Открыто 5 из 40".
void AchievementsRuntime::Impl::emitGameLoadedNotice()
{
    AchievementNotice notice;
    notice.kind = AchievementNotice::GameLoaded;
    notice.title = state.gameTitle;
    notice.description
        = translateText(QStringLiteral("Открыто %1 из %2")).arg(state.unlockedCount).arg(state.achievementCount);
    notice.badgeUrl = gameImage(rc_client_get_game_info(client));
    // Set when the loaded game has no core achievements, which includes a game record with id 0.
    notice.availability = state.achievementCount == 0;
    emitNotice(notice);
}

void AchievementsRuntime::Impl::onClientEvent(const rc_client_event_t* event, rc_client_t* client)
{
    Impl* const impl = from(client);
    // Events raised while operations are being cancelled are dropped, so they cause no notices or
    // publications.
    if (!impl || !event || impl->cancelling)
        return;
    switch (event->type) {
    case RC_CLIENT_EVENT_ACHIEVEMENT_TRIGGERED: {
        const rc_client_achievement_t* const achievement = event->achievement;
        if (!achievement)
            return;
        AchievementNotice notice;
        notice.kind = AchievementNotice::AchievementUnlocked;
        notice.title = utf8(achievement->title);
        notice.description = utf8(achievement->description);
        notice.badgeUrl = achievementImage(achievement, RC_CLIENT_ACHIEVEMENT_STATE_UNLOCKED);
        notice.points = achievement->points;
        notice.hardcore = impl->hardcoreFlag();
        // The rarity follows the mode in force at the unlock, so it matches the hardcore mark on
        // the same notice.
        notice.rarity = double(notice.hardcore ? achievement->rarity_hardcore : achievement->rarity);
        // The comparison is strict: id 101000001 sets the mark, 101000000 does not.
        notice.availability = achievement->id > kAvailabilityIdFloor;
        impl->emitNotice(notice);
        // The notice goes out before the rebuild, so a listener hears of the unlock first and then
        // receives the new counts and list.
        impl->refreshState();
        return;
    }
    case RC_CLIENT_EVENT_RESET:
        // The request is just passed on; the machine is not reset here, and without a callback the
        // event has no effect.
        if (impl->callbacks.resetRequested)
            impl->callbacks.resetRequested();
        return;
    case RC_CLIENT_EVENT_GAME_COMPLETED: {
        AchievementNotice notice;
        notice.kind = AchievementNotice::GameCompleted;
        const rc_client_game_t* const game = rc_client_get_game_info(client);
        notice.title = game ? utf8(game->title) : QString();
        notice.hardcore = impl->hardcoreFlag();
        notice.description = translateText(notice.hardcore ? QStringLiteral("Мастерство достигнуто")
                                                           : QStringLiteral("Все достижения открыты"));
        notice.badgeUrl = gameImage(game);
        impl->emitNotice(notice);
        impl->refreshState();
        return;
    }
    case RC_CLIENT_EVENT_SERVER_ERROR:
        // Without error details the detail is null. The achievement list is unaffected, so
        // publishing is enough and no rebuild is made.
        impl->setStatus("Ошибка RetroAchievements: %1",
                        event->server_error ? event->server_error->error_message : nullptr);
        impl->publishState();
        return;
    case RC_CLIENT_EVENT_DISCONNECTED:
        // The flag stays set until the reconnected event clears it, even if another status text
        // replaces this one meanwhile.
        impl->state.disconnected = true;
        impl->setStatus("Нет соединения с RetroAchievements; отправка ожидает повтора");
        impl->publishState();
        return;
    case RC_CLIENT_EVENT_RECONNECTED:
        impl->state.disconnected = false;
        impl->setStatus("Соединение с RetroAchievements восстановлено");
        impl->publishState();
        return;
    default:
        return;
    }
}
