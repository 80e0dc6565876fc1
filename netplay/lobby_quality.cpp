/*
 * Turns the game connection's quality object into pings by peer id and into the text and tool tip
 * of a summary. Both look at "active" first; without it the pings are empty and the summary is a
 * fixed note. A missing or malformed number becomes 0 or a dash, or leaves its peer out, rather
 * than raising an error.
 */
#include "netplay/lobby_quality.h"

#include "netplay/lobby_texts.h"

#include <QJsonArray>

#include <algorithm>

namespace LobbyQuality {
using LobbyTexts::translated;

namespace {

constexpr int kMaxPeers = 32;
const QString kDash = QStringLiteral("—");

// A missing, non-integer or negative number reads as 0.
qint64 nonNegative(const QJsonObject& object, const char* key)
{
    return std::max<qint64>(0, object.value(QLatin1String(key)).toInteger(0));
}

QString milliseconds(qint64 value)
{
    return translated("%1 мс").arg(value);
}

Summary activeSummary(const QJsonObject& quality)
{
    // Here -1 stands for no figure, so a ping of 0 shows as 0 and a missing one as a dash. The
    // jitter is shown only beside a known ping.
    const qint64 ping = quality.value(QLatin1String("pingMs")).toInteger(-1);
    const qint64 delay = quality.value(QLatin1String("delayFrames")).toInteger(-1);
    const QString pingText = ping >= 0 ? milliseconds(ping) : kDash;
    const QString jitterText = ping >= 0 ? milliseconds(nonNegative(quality, "jitterMs")) : kDash;
    const QString delayText = delay >= 0 ? QString::number(delay) : kDash;
    Summary summary;
    // arg fills the lowest-numbered places first, so the second string, whose places start at %3,
    // gets the delay in %3 and the rollbacks in %4.
    summary.text = translated("У вас: пинг %1 · разброс %2").arg(pingText, jitterText) + QLatin1Char('\n')
                   + translated("Ввод: %3 кадр. (авто) · Откаты: %4 кадр./с")
                         .arg(delayText, QString::number(nonNegative(quality, "rollbackFrames")));
    summary.toolTip
        = translated("Наибольшие пинг и разброс задержки среди активных игроков, измеренные этим компьютером. "
                     "Задержка ввода выбирается автоматически; у зрителя собственного ввода нет. Откаты — "
                     "повторно рассчитанные кадры в секунду, а не частота кадров игры.")
          + QLatin1Char('\n')
          + translated("За последний интервал: %1 откатов; самый длинный — %2 кадр.")
                .arg(QString::number(nonNegative(quality, "rollbackEvents")),
                     QString::number(nonNegative(quality, "maxRollbackFrames")));
    return summary;
}

} // namespace

QHash<QString, PeerGamePing> gamePings(const QJsonObject& quality)
{
    QHash<QString, PeerGamePing> pings;
    if (!quality.value(QLatin1String("active")).toBool())
        return pings;
    const QJsonArray peers = quality.value(QLatin1String("peers")).toArray();
    // The limit counts entries read, not entries kept: one skipped among the first 32 is not made
    // up for by the 33rd.
    for (qsizetype i = 0; i < std::min<qsizetype>(peers.size(), kMaxPeers); ++i) {
        const QJsonObject peer = peers.at(i).toObject();
        const QString id = peer.value(QLatin1String("id")).toString();
        const int ping = peer.value(QLatin1String("pingMs")).toInt(-1);
        if (id.isEmpty() || ping < 0)
            continue;
        pings.insert(id, PeerGamePing {ping, std::max(0, peer.value(QLatin1String("jitterMs")).toInt(0))});
    }
    return pings;
}

Summary summary(const QJsonObject& quality)
{
    if (quality.value(QLatin1String("active")).toBool())
        return activeSummary(quality);
    return {translated("Качество связи появится после запуска игры"),
            translated("Здесь появятся местные показатели игрового соединения и автоматической задержки ввода. "
                       "Если игровое измерение недоступно, в таблице показан служебный пинг лобби (TCP).")};
}

} // namespace LobbyQuality
