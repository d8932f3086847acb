/*
 * Moves the frame's place and size between a QSettings store and FrameGeometry, as text. One table
 * pairs each key with its member and serves both directions, so a value added there is read and
 * written alike. Reading starts from the defaults and replaces only what parses.
 */
#include "Geometry.h"

#include <QSettings>

#include <cmath>

namespace kvr {

namespace {

// Beyond this a value is no window place on any screen; a single-precision
// number would also stop holding whole twips exactly.
constexpr double LargestTwips = 1.0e7;

struct Value {
    const char* name;
    double FrameGeometry::*field;
};
constexpr Value values[] = {
    {"MainLeft", &FrameGeometry::left},
    {"MainTop", &FrameGeometry::top},
    {"MainWidth", &FrameGeometry::width},
    {"MainHeight", &FrameGeometry::height},
};

}  // namespace

bool parseTwips(const QString& text, double& twips)
{
    bool ok = false;
    const float number = text.trimmed().toFloat(&ok);
    // The text may spell an infinity or a NaN, hence the finite test. On failure twips keeps the
    // caller's value.
    if (!ok || !std::isfinite(number) || std::fabs(number) >= LargestTwips)
        return false;
    twips = number;
    return true;
}

QString twipsText(double twips)
{
    // Seven digits cover every whole number below LargestTwips without an exponent: 9999999 stays
    // 9999999.
    return QString::number(static_cast<float>(twips), 'g', 7);
}

FrameGeometry readFrameGeometry(QSettings& store)
{
    FrameGeometry geometry;
    store.beginGroup(QStringLiteral("Settings"));
    for (const Value& value : values) {
        double twips = 0;
        if (parseTwips(store.value(QLatin1String(value.name)).toString(), twips))
            geometry.*value.field = twips;
    }
    store.endGroup();
    return geometry;
}

void writeFrameGeometry(QSettings& store, const FrameGeometry& geometry)
{
    store.beginGroup(QStringLiteral("Settings"));
    for (const Value& value : values)
        store.setValue(QLatin1String(value.name), twipsText(geometry.*value.field));
    store.endGroup();
    store.sync();
}

}  // namespace kvr
