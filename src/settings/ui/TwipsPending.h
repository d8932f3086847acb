/*
 * Converts twips to whole pixels at a widget's own logical DPI, separately for each axis.
 */
#pragma once
// Temporary until the shared twips helper lands.
#include <QRect>
#include <QWidget>
namespace kvr::pending {
inline int px(const QWidget* w, int twips, bool vertical)
{
    const int dpi = vertical ? w->logicalDpiY() : w->logicalDpiX();
    // At 96 dpi, 250 twips give 24000 / 1440 = 16.67, rounded to 17.
    return qRound(twips * dpi / 1440.0);
}
inline void place(QWidget* w, int l, int t, int width, int height)
{
    w->setGeometry(px(w, l, false), px(w, t, true), px(w, width, false), px(w, height, true));
}
inline QSize size(const QWidget* w, int width, int height)
{
    return QSize(px(w, width, false), px(w, height, true));
}
}
