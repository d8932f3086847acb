#pragma once
// The main frame's place and size between runs: the per-user settings store
// (QSettings "Kavrun"/"Kavrun"), group "Settings", values "MainLeft",
// "MainTop", "MainWidth", "MainHeight", each a number of twips as text.

#include <QString>

class QSettings;

namespace kvr {

struct FrameGeometry {
    double left = 1000;
    double top = 1000;
    double width = 6500;
    double height = 6500;

    bool operator==(const FrameGeometry&) const = default;
};

// A missing value, or one that holds no number, gives its default.
FrameGeometry readFrameGeometry(QSettings& store);
void writeFrameGeometry(QSettings& store, const FrameGeometry& geometry);

// The value as a single-precision number; false when the text holds none.
bool parseTwips(const QString& text, double& twips);
// Decimal text of the single-precision value, without trailing zeros: 1000, 2227.5.
QString twipsText(double twips);

}  // namespace kvr
