#pragma once

#include <QString>

// The first placemark of a KML file: its name, followed by "\r" and the text of
// Point > coordinates when the placemark has a point after its name. Empty when
// the file cannot be read or has no kml > Document > Placemark > name.
QString ReadKmlPlacemark(const QString &path);
