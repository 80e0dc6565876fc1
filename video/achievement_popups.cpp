/*
 * Keeps a queue of achievement popups and draws the front one as a card. layout() renders the card
 * into a pixmap and paint() only places that pixmap, so a change to the front entry shows only
 * after another layout(). popFront() and clear() drop the card, while setBadge() and setCorner()
 * tell by their return value whether the front entry or the position changed. Card measures are in
 * canvas units, that is view pixels divided by scale.
 */
#include "video/achievement_popups.h"

#include "video/overlay_text.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace {

const QColor kCardFill(0x11, 0x17, 0x1E, 0xF5);
const QColor kAccent(0x7E, 0xE0, 0xE9);
const QColor kBadgeBoxFill(0x2C, 0x35, 0x41);
const QColor kBadgeBoxLine(0x60, 0x6F, 0x7F);
const QColor kTitleColour(0xFA, 0xFB, 0xFC);
const QColor kDescriptionColour(0xC3, 0xCF, 0xDB);

QFont sizedFont(const QFont& base, int pixelSize, int weight)
{
    QFont font(base);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

} // namespace

bool AchievementPopups::enqueue(const QString& headline, const QString& title, const QString& description,
                                const QString& badgeUrl, bool sound)
{
    const QString trimmedTitle = title.trimmed();
    if (trimmedTitle.isEmpty() || m_queue.size() >= kQueueLimit)
        return false;
    AchievementPopup popup;
    popup.headline = cutToUnits(headline.trimmed(), 80);
    popup.title = cutToUnits(trimmedTitle, 120);
    popup.description = cutToUnits(description.trimmed(), 240);
    // An overlong address is dropped whole, since a cut one would no longer match in setBadge();
    // the popup then shows the icon.
    popup.badgeUrl = badgeUrl.size() > kBadgeUrlLimit ? QString() : badgeUrl;
    popup.sound = sound;
    m_queue.append(popup);
    return true;
}

void AchievementPopups::popFront()
{
    if (!m_queue.isEmpty())
        m_queue.removeFirst();
    m_endTime = 0;
    dropCard();
}

void AchievementPopups::clear()
{
    m_queue.clear();
    m_endTime = 0;
    dropCard();
}

void AchievementPopups::dropCard()
{
    m_card = QPixmap();
    m_cardWidth = -1;
    m_cardHeight = 0;
}

bool AchievementPopups::setBadge(const QString& url, const QImage& image)
{
    if (url.isEmpty() || image.isNull() || m_queue.isEmpty())
        return false;
    // Larger images are reduced with their proportions kept, 512 x 256 to 256 x 128; smaller ones
    // are stored as they are.
    const QImage badge = image.width() > 256 || image.height() > 256
        ? image.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        : image;
    bool front = false;
    for (qsizetype i = 0; i < m_queue.size(); ++i) {
        if (m_queue[i].badgeUrl != url)
            continue;
        m_queue[i].badge = badge;
        // Several entries may share one badge, so the loop goes on after a match; true is returned
        // only if the front one is among them.
        front = front || i == 0;
    }
    return front;
}

bool AchievementPopups::setCorner(int corner)
{
    // The cast turns a negative corner into a huge number, so one comparison sends both -1 and 6
    // to corner 0.
    const int value = unsigned(corner) > 5u ? 0 : corner;
    if (value == m_corner)
        return false;
    m_corner = value;
    return true;
}

void AchievementPopups::layout(const QFont& widgetFont, double scale, double devicePixelRatio, int viewWidth,
                               int viewHeight, const QImage& icon)
{
    dropCard();
    if (m_queue.isEmpty() || viewWidth <= 0 || viewHeight <= 0)
        return;
    // scale must be above zero. A view width of 1920 at scale 1.5 gives a canvas of 1280 and the
    // full card of 460; a canvas of 400 gives a card of 376 with 258 for text. Both leave 118
    // beside the text: 106 to its left and 12 to its right. A canvas of 24 or less gets no card.
    const int canvasWidth = int(std::floor(viewWidth / scale));
    int cardWidth = canvasWidth - 24;
    int textWidth = 0;
    if (cardWidth > 459) {
        cardWidth = 460;
        textWidth = 342;
    } else if (cardWidth <= 0) {
        return;
    } else {
        textWidth = std::max(1, canvasWidth - 142);
    }
    const AchievementPopup& popup = m_queue.front();
    const QFont headlineFont = sizedFont(widgetFont, 15, 600);
    const QFont titleFont = sizedFont(widgetFont, 20, 700);
    const QFont descriptionFont = sizedFont(widgetFont, 13, QFont::Normal);
    const QFontMetrics headlineMetrics(headlineFont);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics descriptionMetrics(descriptionFont);
    const QString headline = headlineMetrics.elidedText(popup.headline, Qt::ElideRight, textWidth);
    const QStringList titleLines = wrapOverlayText(popup.title, titleMetrics, textWidth);
    const QStringList descriptionLines = popup.description.isEmpty()
        ? QStringList()
        : wrapOverlayText(popup.description, descriptionMetrics, textWidth);
    // Follows the vertical steps of the drawing below, so both must change together. With line
    // heights of 18, 24 and 16, two title lines and three description lines need 21 + 50 + 54 =
    // 125, giving a card 149 high; one line of each needs 66 and gets the minimum of 84, the
    // height of the badge box.
    const int content = headlineMetrics.height() + 3 + (titleMetrics.height() + 1) * int(titleLines.size())
        + (descriptionLines.isEmpty() ? 0 : (descriptionMetrics.height() + 1) * int(descriptionLines.size()) + 3);
    const int middle = std::max(84, content);
    const int cardHeight = middle + 24;

    // QPainter paints a pixmap at a ratio below 1 as if it were 1, which
    // would cut the card: it is rendered at 1 or more and drawn scaled.
    const double ratio = std::max(1.0, scale * devicePixelRatio);
    QPixmap card(std::max(1, int(std::ceil(cardWidth * ratio))), std::max(1, int(std::ceil(cardHeight * ratio))));
    card.setDevicePixelRatio(ratio);
    card.fill(Qt::transparent);
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.fillRect(QRectF(0, 0, cardWidth, cardHeight), kCardFill);
    painter.setPen(QPen(kAccent, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(QPointF(1, 1), QPointF(cardWidth - 3, cardHeight - 3)));
    // Centres the box in the card: a middle of 84 puts its top at 12, one of 125 at 32.
    const int boxTop = (middle - 60) / 2;
    painter.fillRect(QRectF(12, boxTop, 84, 84), kBadgeBoxFill);
    painter.setPen(QPen(kBadgeBoxLine, 1));
    painter.drawRect(QRectF(QPointF(12, boxTop), QPointF(94, boxTop + 82)));
    const QImage& picture = popup.badge.isNull() ? icon : popup.badge;
    if (!picture.isNull()) {
        const QImage scaled = picture.scaled(76, 76, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(QPoint(53 - scaled.width() / 2, (2 * boxTop + 83) / 2 - scaled.height() / 2), scaled);
    }
    painter.setFont(headlineFont);
    painter.setPen(kAccent);
    // drawText() takes the baseline, so the ascent is added to the top margin of 12.
    painter.drawText(QPointF(106, headlineMetrics.ascent() + 12), headline);
    int y = headlineMetrics.height() + 15;
    painter.setFont(titleFont);
    painter.setPen(kTitleColour);
    for (const QString& line : titleLines) {
        painter.drawText(QPointF(106, y + titleMetrics.ascent()), line);
        y += titleMetrics.height() + 1;
    }
    y += 2;
    painter.setFont(descriptionFont);
    painter.setPen(kDescriptionColour);
    for (const QString& line : descriptionLines) {
        painter.drawText(QPointF(106, y + descriptionMetrics.ascent()), line);
        y += descriptionMetrics.height() + 1;
    }
    painter.end();
    m_card = card;
    m_cardWidth = cardWidth;
    m_cardHeight = cardHeight;
}

QPoint AchievementPopups::cardPosition(int canvasWidth, int canvasHeight) const
{
    // Corners 0 to 2 are the top row from left to right, 3 to 5 the bottom row. Corner 4 on a 1280
    // x 720 canvas puts a 460 x 108 card at (410, 600).
    const int column = m_corner % 3;
    const int x = column == 0 ? 12 : column == 1 ? (canvasWidth - m_cardWidth) / 2 : canvasWidth - m_cardWidth - 12;
    const int y = m_corner < 3 ? 12 : canvasHeight - m_cardHeight - 12;
    return {x, y};
}

void AchievementPopups::paint(QPainter& painter, int canvasWidth, int canvasHeight) const
{
    if (m_card.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The source rectangle is in the pixmap's device pixels, the target in canvas units, so the
    // painter must already carry the scale.
    painter.drawPixmap(QRectF(cardPosition(canvasWidth, canvasHeight), QSizeF(m_cardWidth, m_cardHeight)), m_card,
                       QRectF(m_card.rect()));
    painter.restore();
}
