#pragma once
#include <QString>

// Converts a field's text to a signed 32-bit decimal integer: an optional sign and
// digits, nothing else. Throws StationError "'<text>' is not a valid integer value".
int StrToInt(const QString& text);
