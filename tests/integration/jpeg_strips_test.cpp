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

// Rows [first, end) of `frame` painted over with other noise.
Frame repainted(Frame frame, int first, int end) {
  std::mt19937 random(static_cast<unsigned>(first * 31 + end));
  for (int y = first; y < end; ++y)
    for (int x = 0; x < frame.width * 4; ++x)
      frame.pixels[static_cast<std::size_t>(y) * frame.stride + x] =
          static_cast<unsigned char>(random());
  return frame;
}

Sample following(const Sample& sample, std::uint64_t sequence,
                 const std::vector<RowSpan>& changed) {
  Sample next = sample;
  next.source = 7;
  next.sequence = sequence;
  next.changed = &changed;
  return next;
}

// Strips kept from a source's previous sample stand for the rows that did not change: the
// frame still decodes to the one-piece encoding's pixels, with the change in any strip, at
// either edge of one, across several, or in none.
TEST(JpegStrips, AfterSomeRowsChangedDecodeToTheOnePieceEncodingsPixels) {
  const Case cases[] = {{1920, 1080}, {3840, 2160, 1920, 1080}, {2560, 1440, 1920, 1080}};
  const std::vector<std::vector<RowSpan>> changes = {
      {{500, 532}}, {{0, 1}}, {{143, 145}}, {{287, 289}, {1000, 1010}}, {{100, 900}}, {}};
  native::TurboJpegEncoder serial(1);
  for (const Case& c : cases) {
    const int width = c.outputWidth ? c.outputWidth : c.width;
    const int height = c.outputHeight ? c.outputHeight : c.height;
    for (const int threads : {1, 3, 8}) {
      native::TurboJpegEncoder strips(threads);
      Frame frame = noise(c.width, c.height, 0);
      std::uint64_t sequence = 1;
      ASSERT_TRUE(strips.encode(
          following(frame.sample(PixelOrder::bgra, width, height), sequence, {{0, c.height}}),
          quality));
      for (const auto& changed : changes) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " on " +
                     std::to_string(threads) + " threads, " + std::to_string(changed.size()) +
                     " spans from row " + std::to_string(changed.empty() ? 0 : changed[0].first));
        // The rows are given in the source's rows: scaled, they move.
        std::vector<RowSpan> source;
        for (const RowSpan& rows : changed)
          source.push_back({rows.first * c.height / 1080, rows.end * c.height / 1080});
        for (const RowSpan& rows : source)
          frame = repainted(std::move(frame), rows.first, rows.end);
        const Sample sample = frame.sample(PixelOrder::bgra, width, height);
        const auto jpeg = strips.encode(following(sample, ++sequence, source), quality);
        const auto reference = serial.encode(sample, quality);
        ASSERT_TRUE(jpeg && reference);
        const Decoded picture = decode(*jpeg), expected = decode(*reference);
        ASSERT_TRUE(picture.ok && expected.ok);
        EXPECT_TRUE(picture.bgra == expected.bgra);
      }
    }
  }
}

// Only a sample that follows the kept one, encoded the same way, takes its strips: told that
// nothing changed, it shows the kept picture; after a gap, at another quality, from another
// source or told nothing of its changes, it shows its own.
TEST(JpegStrips, KeptStripsServeOnlyTheNextSampleEncodedAlike) {
  native::TurboJpegEncoder strips(8);
  native::TurboJpegEncoder serial(1);
  const Frame before = noise(1920, 1080, 0);
  const Frame after = repainted(before, 0, 1080);
  const std::vector<RowSpan> all{{0, 1080}}, none;
  const auto picture = [&](const Sample& sample, int atQuality = quality) {
    const auto jpeg = strips.encode(sample, atQuality);
    return jpeg ? decode(*jpeg).bgra : std::vector<unsigned char>{};
  };
  const auto kept = decode(*serial.encode(before.sample(PixelOrder::bgra, 0, 0), quality)).bgra;
  const auto own = decode(*serial.encode(after.sample(PixelOrder::bgra, 0, 0), quality)).bgra;
  const Sample first = following(before.sample(PixelOrder::bgra, 0, 0), 1, all);
  const Sample next = following(after.sample(PixelOrder::bgra, 0, 0), 2, none);

  ASSERT_TRUE(picture(first) == kept);
  EXPECT_TRUE(picture(next) == kept);

  picture(first);
  EXPECT_TRUE(picture(following(next, 3, none)) == own);

  picture(first);
  const auto ownBetter =
      decode(*serial.encode(after.sample(PixelOrder::bgra, 0, 0), quality + 10)).bgra;
  EXPECT_TRUE(picture(next, quality + 10) == ownBetter);

  picture(first);
  Sample otherSource = next;
  otherSource.source = 8;
  EXPECT_TRUE(picture(otherSource) == own);

  picture(first);
  Sample noChanges = next;
  noChanges.changed = nullptr;
  EXPECT_TRUE(picture(noChanges) == own);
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
