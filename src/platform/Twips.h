#pragma once
// Window places and sizes are given in twips, 1/1440 inch, as Kavrun for
// Windows designed them. They become pixels at the screen's logical DPI, so
// the windows keep their proportions to the text on any screen.

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QtMath>

namespace kvr::twips {

constexpr double perInch = 1440.0;

inline double logicalDpi(Qt::Orientation orientation)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 96.0;
    return orientation == Qt::Horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
}

// The conversion at a given DPI: whole pixels, rounded to the nearest.
inline int toPixelsAt(double twips, double dpi)
{
    return qRound(twips * dpi / perInch);
}
inline double fromPixelsAt(int pixels, double dpi)
{
    return pixels * perInch / dpi;
}

inline int toPixelsX(double twips)
{
    return toPixelsAt(twips, logicalDpi(Qt::Horizontal));
}
inline int toPixelsY(double twips)
{
    return toPixelsAt(twips, logicalDpi(Qt::Vertical));
}
inline double fromPixelsX(int pixels)
{
    return fromPixelsAt(pixels, logicalDpi(Qt::Horizontal));
}
inline double fromPixelsY(int pixels)
{
    return fromPixelsAt(pixels, logicalDpi(Qt::Vertical));
}

inline QSize toPixels(double width, double height)
{
    return {toPixelsX(width), toPixelsY(height)};
}
inline QRect toPixels(double left, double top, double width, double height)
{
    return {toPixelsX(left), toPixelsY(top), toPixelsX(width), toPixelsY(height)};
}

}  // namespace kvr::twips
