#pragma once
// A block of bytes that devices pushed in the upload mode, as a row of the traffic view:
// received, with what its first bytes are.
#include "link/LineFrame.h"

#include <QByteArray>

// "channel frame, device 12, 3 channels" when the block begins with a good channel frame,
// "pushed bytes, not a channel frame" or "pushed bytes, frame incomplete" otherwise.
LineFrame PushedFrame(const QByteArray& block);
