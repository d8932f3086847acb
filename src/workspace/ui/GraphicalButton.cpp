/*
 * Paints a push button as the style's own frame with an outlined triangle above a caption of up to
 * two lines, both drawn by hand inside that frame.
 */
#include "GraphicalButton.h"

#include <QPainter>
#include <QPolygonF>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace kvr {

GraphicalButton::GraphicalButton(const QString& caption, Pointing pointing, QWidget* parent)
    : QPushButton(caption, parent), m_pointing(pointing)
{
}

void GraphicalButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Text and icon are emptied so that the style draws only the bevel; otherwise the caption
    // would appear a second time, behind the triangle.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    const QRect area = rect().adjusted(4, 4, -4, -4);
    // Two text lines are reserved at the bottom: with a font height of 15, an 88x98 button leaves
    // 80x60 for the picture, so the triangle's side is 42.
    const int captionHeight = fontMetrics().height() * 2;
    const QRect pictureArea(area.left(), area.top(), area.width(), area.height() - captionHeight);
    const QRect captionArea(area.left(), pictureArea.bottom(), area.width(), captionHeight);

    const qreal side = qMin(pictureArea.width(), pictureArea.height()) * 0.7;
    const QPointF centre = QRectF(pictureArea).center();
    const qreal half = side / 2;
    QPolygonF triangle;
    if (m_pointing == Pointing::Left)
        triangle << QPointF(centre.x() - half, centre.y()) << QPointF(centre.x() + half, centre.y() - half)
                 << QPointF(centre.x() + half, centre.y() + half);
    else
        triangle << QPointF(centre.x() + half, centre.y()) << QPointF(centre.x() - half, centre.y() - half)
                 << QPointF(centre.x() - half, centre.y() + half);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    painter.setPen(QPen(ink, 1.5));
    painter.setBrush(Qt::NoBrush);
    // The shift stays in force for the caption below, so triangle and text move together while
    // pressed.
    if (isDown())
        painter.translate(1, 1);
    painter.drawPolygon(triangle);

    painter.setPen(ink);
    painter.drawText(captionArea, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, text());
}

}  // namespace kvr
