#pragma once

#include <QFont>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QString>

class QPainter;

// One queued achievement card.
struct AchievementPopup {
    QString headline;
    QString title;
    QString description;
    QString badgeUrl;
    QImage badge;
    bool sound = false;
};

// The game view's achievement cards: a queue of at most eight, the front
// one shown for four seconds in one of six places, rendered once into a
// pixmap in canvas units.
class AchievementPopups {
public:
    static constexpr qsizetype kQueueLimit = 8;
    static constexpr qint64 kShowMs = 4000;
    static constexpr qsizetype kBadgeUrlLimit = 2048;

    // Queues a card; false when it is dropped (blank title, queue full). A
    // badge URL over the limit is kept as none: no image can answer it.
    bool enqueue(const QString& headline, const QString& title, const QString& description,
                 const QString& badgeUrl, bool sound);
    bool isEmpty() const { return m_queue.isEmpty(); }
    qsizetype size() const { return m_queue.size(); }
    const AchievementPopup& front() const { return m_queue.front(); }
    const QList<AchievementPopup>& queue() const { return m_queue; }

    void start(qint64 now) { m_endTime = now + kShowMs; }
    bool expired(qint64 now) const { return !m_queue.isEmpty() && now >= m_endTime; }
    // Drops the card on screen.
    void popFront();
    void clear();

    // Gives the image (at most 256 × 256) to every queued card of url;
    // true when the front card got it.
    bool setBadge(const QString& url, const QImage& image);
    // A corner outside 0..5 becomes 0; true when it changed.
    bool setCorner(int corner);
    int corner() const { return m_corner; }

    // Renders the front card for a view of viewWidth × viewHeight pixels
    // at overlay scale s and the given device pixel ratio; icon stands in
    // for a missing badge.
    void layout(const QFont& widgetFont, double scale, double devicePixelRatio, int viewWidth, int viewHeight,
                const QImage& icon);
    bool hasCard() const { return !m_card.isNull(); }
    int cardWidth() const { return m_cardWidth; }
    int cardHeight() const { return m_cardHeight; }
    const QPixmap& card() const { return m_card; }
    // Where the card goes on a canvas of width × height units.
    QPoint cardPosition(int canvasWidth, int canvasHeight) const;
    // Draws the card in canvas units.
    void paint(QPainter& painter, int canvasWidth, int canvasHeight) const;

private:
    void dropCard();

    QList<AchievementPopup> m_queue;
    qint64 m_endTime = 0;
    QPixmap m_card;
    int m_cardWidth = -1;
    int m_cardHeight = 0;
    int m_corner = 0;
};
