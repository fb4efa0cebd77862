#pragma once

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/capture.h"
#include "x_screen.h"

typedef union pixman_image pixman_image_t;

namespace velto::bench {

// A screen to JPEG in Base64 with the raw libraries and no host code, the limit ours is held
// against: a shared-memory grab of the whole screen, pixman's bilinear scaling when the frame
// is smaller, tjCompress2 and OpenSSL's Base64, into buffers kept from frame to frame.
class RawCapture {
 public:
  RawCapture(int screenWidth, int screenHeight, int width, int height);
  ~RawCapture();
  RawCapture(const RawCapture&) = delete;
  RawCapture& operator=(const RawCapture&) = delete;

  bool ready() const { return grab != nullptr; }
  // One frame into `base64`; the JPEG's size, or nothing when a step failed.
  std::optional<std::size_t> frame(std::string& base64);
  // Only the grab, of the whole-width rows [first, first + count), into their place.
  bool grabRows(int first, int count);
  // The grabbed screen as a sample encoded at the frame size.
  Sample sample() const;

 private:
  int screenWidth, screenHeight, width, height;
  XScreen x;
  xcb_window_t root = 0;
  xcb_shm_seg_t segment = 0;
  unsigned char* grab = nullptr;
  std::vector<std::uint32_t> small;
  pixman_image_t* source = nullptr;
  pixman_image_t* target = nullptr;
  void* compressor = nullptr;
  unsigned char* jpeg = nullptr;
  unsigned long capacity = 0;
};

}  // namespace velto::bench
