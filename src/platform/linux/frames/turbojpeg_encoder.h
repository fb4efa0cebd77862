#pragma once

#include "platform/capture.h"

namespace velto::native {

// libjpeg-turbo, reading BGRA in place: no conversion copy of the frame.
class TurboJpegEncoder final : public JpegEncoder {
 public:
  std::optional<std::vector<unsigned char>> encode(const Sample& sample, int quality) override;
};

}  // namespace velto::native
