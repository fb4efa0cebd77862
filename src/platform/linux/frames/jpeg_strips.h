#pragma once

#include <optional>
#include <vector>

#include "platform/linux/frames/frame_planes.h"

namespace velto::native {

// Baseline JPEG from 4:2:0 planes, libjpeg-turbo's fast DCT and standard tables: what every
// strip and every whole frame is encoded as, so strips joined are the whole frame's picture.
// False when the encoder refuses.
bool compressPlanes(const Planes& planes, int quality, std::vector<unsigned char>& jpeg);

// The strips, each a JPEG of whole MCU rows encoded alone, as one JPEG of `height` rows: the
// first strip's header with that height and a restart interval of `stripMcus`, then every
// strip's entropy-coded data behind a restart marker. Restarting resets the DC prediction as
// starting a strip alone did, so the data stays valid as it is. Nothing when a strip is not
// such a JPEG.
std::optional<std::vector<unsigned char>> joinStrips(
    const std::vector<std::vector<unsigned char>>& strips, int height, int stripMcus);

}  // namespace velto::native
