// The achievements runtime's progress inside saved states.
#include "achievements/achievement_progress_blob.h"
#include "achievements/achievements_runtime_impl.h"

// The result flag can be dropped here, because saveProgressInto empties the blob whenever it
// fails.
QByteArray AchievementsRuntime::saveProgress(bool withDigest) const
{
    QByteArray blob;
    saveProgressInto(blob, withDigest);
    return blob;
}

bool AchievementsRuntime::saveProgressInto(QByteArray& blob, bool withDigest) const
{
    const bool tracked = d->isOn() && d->state.loggedIn && d->gameLoaded();
    const size_t n = tracked ? rc_client_progress_size(d->client) : 0;
    // An oversized progress is refused here, as open would reject a blob above the same limit.
    if (!tracked || n > size_t(AchievementProgressBlob::kProgressLimit)) {
        blob.clear();
        return false;
    }
    AchievementProgressBlob::frameInto(blob, d->gameHashDigest, d->userNameDigest, qsizetype(n));
    auto* const progress = reinterpret_cast<uint8_t*>(AchievementProgressBlob::progress(blob));
    if (rc_client_serialize_progress_sized(d->client, progress, n) != RC_OK) {
        blob.clear();
        return false;
    }
    // Sealing comes after serializing, since the digest covers the progress bytes.
    AchievementProgressBlob::seal(blob, withDigest);
    return true;
}

void AchievementsRuntime::restoreProgress(const QByteArray& blob, bool trusted)
{
    if (!d->isOn() || !d->state.loggedIn || !d->gameLoaded())
        return;
    QByteArrayView progress;
    // A trusted blob skips the digest check only; its game and user must still match the current
    // ones.
    if (!AchievementProgressBlob::open(blob, d->gameHashDigest, d->userNameDigest, trusted, &progress)) {
        // A null buffer makes rcheevos reset its progress, so conditions half met before the state
        // was loaded do not carry over into it.
        rc_client_deserialize_progress(d->client, nullptr);
        d->setStatus("Прогресс условий достижений сброшен: состояние не совпадает");
        d->publishState();
        return;
    }
    if (rc_client_deserialize_progress_sized(d->client, reinterpret_cast<const uint8_t*>(progress.data()),
                                             size_t(progress.size()))
        == RC_OK)
        return;
    // Here the blob matched, but rcheevos did not accept its content.
    d->setStatus("Не удалось восстановить прогресс условий достижений");
    d->publishState();
}
