// The strip encoder against the one-piece encoder: decoded, the joined strips are the same
// picture, pixel for pixel, at every size and pixel order the captures hand over.
#include <gtest/gtest.h>
#include <sched.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/linux/frames/turbojpeg_encoder.h"

namespace velto {
namespace {

constexpr int quality = 60;

struct Frame {
  int width, height, stride;
  std::vector<unsigned char> pixels;
  Sample sample(PixelOrder order, int outputWidth, int outputHeight) const {
    return {true, pixels.data(), width, height, stride, order, outputWidth, outputHeight};
  }
};

// Noise with a gradient under it: every MCU differs, so a strip out of place or a row scaled
// from the wrong source rows shows. The fourth byte is noise too, as X leaves it.
Frame noise(int width, int height, int padding) {
  Frame frame{width, height, width * 4 + padding, {}};
  frame.pixels.resize(static_cast<std::size_t>(frame.stride) * height);
  std::mt19937 random(static_cast<unsigned>(width * 7919 + height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < frame.stride; ++x)
      frame.pixels[static_cast<std::size_t>(y) * frame.stride + x] =
          static_cast<unsigned char>((x + y) / 8 + random() % 64);
  return frame;
}

// The same picture with red and blue swapped in memory.
Frame swapped(Frame frame) {
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      auto* pixel = &frame.pixels[static_cast<std::size_t>(y) * frame.stride + x * 4];
      std::swap(pixel[0], pixel[2]);
    }
  return frame;
}

struct Decoded {
  bool ok = false;
  int width = 0, height = 0;
  std::vector<unsigned char> bgra;
};

// A decoder warning (a restart marker out of sequence, data cut short) fails the decode.
Decoded decode(const std::vector<unsigned char>& jpeg) {
  const std::unique_ptr<void, decltype(&tjDestroy)> decoder(tjInitDecompress(), &tjDestroy);
  Decoded picture;
  int subsampling = 0, colours = 0;
  if (tjDecompressHeader3(decoder.get(), jpeg.data(), jpeg.size(), &picture.width, &picture.height,
                          &subsampling, &colours) != 0 ||
      subsampling != TJSAMP_420)
    return picture;
  picture.bgra.resize(static_cast<std::size_t>(picture.width) * picture.height * 4);
  picture.ok =
      tjDecompress2(decoder.get(), jpeg.data(), jpeg.size(), picture.bgra.data(), picture.width,
                    picture.width * 4, picture.height, TJPF_BGRA, TJFLAG_STOPONWARNING) == 0;
  return picture;
}

int restartMarkers(const std::vector<unsigned char>& jpeg) {
  int count = 0;
  // Entropy-coded data stuffs a zero after every 0xff, so 0xff 0xd0-0xd7 is only ever a marker.
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xff && (jpeg[i + 1] & 0xf8) == 0xd0) ++count;
  return count;
}

struct Case {
  int width, height;
  // The encoded size; 0: the captured size.
  int outputWidth = 0, outputHeight = 0;
  // Bytes past each row, as a PipeWire buffer may have.
  int padding = 0;
};

TEST(JpegStrips, DecodeToTheOnePieceEncodingsPixels) {
  const Case cases[] = {
      {1920, 1080},
      {3840, 2160, 1920, 1080},
      {2560, 1440, 1920, 1080},
      {1366, 768},
      {2560, 1080, 1920, 810},
      {2560, 1080},
      {1, 1},
      {1920, 1000},
      {1999, 1001, 1920, 961, 12},
      {333, 47, 0, 0, 4},
  };
  native::TurboJpegEncoder serial(1);
  native::TurboJpegEncoder eight(8);
  native::TurboJpegEncoder three(3);
  for (const Case& c : cases) {
    const Frame bgra = noise(c.width, c.height, c.padding);
    const Frame rgba = swapped(bgra);
    const int height = c.outputHeight ? c.outputHeight : c.height;
    const int width = c.outputWidth ? c.outputWidth : c.width;
    const auto reference = serial.encode(bgra.sample(PixelOrder::bgra, width, height), quality);
    ASSERT_TRUE(reference);
    const Decoded expected = decode(*reference);
    ASSERT_TRUE(expected.ok);
    ASSERT_EQ(expected.width, width);
    ASSERT_EQ(expected.height, height);
    for (const PixelOrder order : {PixelOrder::bgra, PixelOrder::rgba}) {
      const Frame& frame = order == PixelOrder::bgra ? bgra : rgba;
      for (auto* encoder : {&serial, &eight, &three}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " to " +
                     std::to_string(width) + "x" + std::to_string(height) +
                     (order == PixelOrder::bgra ? " BGRA" : " RGBA") + " on " +
                     (encoder == &serial  ? "1"
                      : encoder == &eight ? "8"
                                          : "3") +
                     " threads");
        const auto jpeg = encoder->encode(frame.sample(order, width, height), quality);
        ASSERT_TRUE(jpeg);
        if (encoder != &serial && height > 16) {
          EXPECT_GT(restartMarkers(*jpeg), 0);
        }
        const Decoded picture = decode(*jpeg);
        ASSERT_TRUE(picture.ok);
        EXPECT_EQ(picture.width, width);
        EXPECT_EQ(picture.height, height);
        EXPECT_TRUE(picture.bgra == expected.bgra);
      }
    }
  }
}

TEST(JpegStrips, RefuseFramesWithoutPixels) {
  native::TurboJpegEncoder eight(8);
  const Frame frame = noise(64, 64, 0);
  for (const Sample& sample :
       {Sample{true, nullptr, 64, 64, 256}, Sample{true, frame.pixels.data(), 0, 64, 256},
        Sample{true, frame.pixels.data(), 64, 64, 100}}) {
    EXPECT_FALSE(eight.encode(sample, quality));
  }
}

// The thread count follows the cores this process may run on, not the machine's: a process
// held to one core encodes in one piece.
TEST(JpegStrips, ThreadsFollowTheCoresAllowed) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  if (CPU_COUNT(&allowed) > 1) {
    EXPECT_GT(native::TurboJpegEncoder::defaultThreads(), 1);
  }
  int first = 0;
  while (!CPU_ISSET(first, &allowed)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(native::TurboJpegEncoder::defaultThreads(), 1);
  sched_setaffinity(0, sizeof allowed, &allowed);
}

}  // namespace
}  // namespace velto
