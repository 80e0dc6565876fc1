// The achievements runtime's progress inside saved states.
#include "achievements/achievement_progress_blob.h"
#include "achievements/achievements_runtime_impl.h"

QByteArray AchievementsRuntime::saveProgress(bool withDigest) const
{
    if (!d->isOn() || !d->state.loggedIn || !d->gameLoaded())
        return {};
    const size_t n = rc_client_progress_size(d->client);
    if (n > size_t(AchievementProgressBlob::kProgressLimit))
        return {};
    QByteArray blob = AchievementProgressBlob::frame(d->gameHashDigest, d->userNameDigest, qsizetype(n));
    if (rc_client_serialize_progress_sized(d->client, reinterpret_cast<uint8_t*>(AchievementProgressBlob::progress(blob)), n)
        != RC_OK)
        return {};
    AchievementProgressBlob::seal(blob, withDigest);
    return blob;
}

void AchievementsRuntime::restoreProgress(const QByteArray& blob, bool trusted)
{
    if (!d->isOn() || !d->state.loggedIn || !d->gameLoaded())
        return;
    QByteArrayView progress;
    if (!AchievementProgressBlob::open(blob, d->gameHashDigest, d->userNameDigest, trusted, &progress)) {
        rc_client_deserialize_progress(d->client, nullptr);
        d->setStatus("Прогресс условий достижений сброшен: состояние не совпадает");
        d->publishState();
        return;
    }
    if (rc_client_deserialize_progress_sized(d->client, reinterpret_cast<const uint8_t*>(progress.data()),
                                             size_t(progress.size()))
        == RC_OK)
        return;
    d->setStatus("Не удалось восстановить прогресс условий достижений");
    d->publishState();
}
