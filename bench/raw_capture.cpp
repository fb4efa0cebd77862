/*
 * Measures the least work a screen-to-JPEG frame can take, using library calls alone. The
 * constructor attaches one shared-memory segment to both this process and the X server and sets up
 * scaler, compressor and output buffer; each frame then grabs, scales if needed, compresses and
 * encodes into those same buffers. If the grab memory cannot be set up the constructor returns
 * early with a null grab, so ready() must be checked before asking for frames.
 */
#include "raw_capture.h"

#include <openssl/evp.h>
#include <pixman.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <memory>

#include "screen/screen.h"

namespace velto::bench {

namespace {
using XcbReplyPointer = std::unique_ptr<void, decltype(&std::free)>;
}  // namespace

RawCapture::RawCapture(int screenWidth, int screenHeight, int width, int height)
    : screenWidth(screenWidth),
      screenHeight(screenHeight),
      width(width),
      height(height),
      x(connectScreen()) {
  if (!x.screen) return;
  xcb_connection_t* c = x.connection.get();
  root = x.screen->root;

  // The cast comes first so the whole product is computed in size_t; 1920 x 1080 takes 8294400
  // bytes.
  const std::size_t grabBytes = static_cast<std::size_t>(screenWidth) * screenHeight * 4;
  const int id = shmget(IPC_PRIVATE, grabBytes, IPC_CREAT | 0600);
  if (id < 0) return;
  void* attached = shmat(id, nullptr, 0);
  segment = xcb_generate_id(c);
  // The checked request waits for the server's answer, so the removal mark below cannot be set
  // before the server has attached.
  xcb_generic_error_t* refused =
      attached == reinterpret_cast<void*>(-1)
          ? nullptr
          : xcb_request_check(
                c, xcb_shm_attach_checked(c, segment, static_cast<std::uint32_t>(id), 0));
  // Marked for removal once both sides hold it, so no segment outlives the benchmark.
  shmctl(id, IPC_RMID, nullptr);
  // shmat reports failure as -1, not null. In that case refused is null, which free accepts.
  if (attached == reinterpret_cast<void*>(-1) || refused) {
    std::free(refused);
    return;
  }
  grab = static_cast<unsigned char*>(attached);

  const bool scaled = width != screenWidth || height != screenHeight;
  source = pixman_image_create_bits(PIXMAN_x8r8g8b8, screenWidth, screenHeight,
                                    reinterpret_cast<std::uint32_t*>(grab), screenWidth * 4);
  if (scaled) {
    small.resize(static_cast<std::size_t>(width) * height);
    target = pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, small.data(), width * 4);
    pixman_transform_t scale;
    // The transform maps target coordinates back to source ones, so the factor is screen over
    // frame: 1920 down to 1280 gives 1.5.
    pixman_transform_init_scale(&scale,
                                pixman_double_to_fixed(static_cast<double>(screenWidth) / width),
                                pixman_double_to_fixed(static_cast<double>(screenHeight) / height));
    pixman_image_set_transform(source, &scale);
    pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(source, PIXMAN_REPEAT_PAD);
  }
  compressor = tjInitCompress();
  // This is the worst-case size for 4:2:0, which lets frame() forbid the compressor to reallocate
  // the buffer.
  capacity = tjBufSize(width, height, TJSAMP_420);
  jpeg = tjAlloc(static_cast<int>(capacity));
}

RawCapture::~RawCapture() {
  if (jpeg) tjFree(jpeg);
  if (compressor) tjDestroy(compressor);
  if (target) pixman_image_unref(target);
  if (source) pixman_image_unref(source);
  // The images go first because source points into this memory; the connection is a member and
  // still open here.
  if (grab) {
    xcb_shm_detach(x.connection.get(), segment);
    shmdt(grab);
  }
}

bool RawCapture::grabRows(int first, int count) {
  xcb_connection_t* c = x.connection.get();
  // Waiting for the reply matters: only then are the pixels in the segment. Row 100 of a 1920-wide
  // screen lands at byte 768000.
  const XcbReplyPointer reply(
      xcb_shm_get_image_reply(
          c,
          xcb_shm_get_image(c, root, 0, static_cast<std::int16_t>(first),
                            static_cast<std::uint16_t>(screenWidth),
                            static_cast<std::uint16_t>(count), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                            segment, static_cast<std::uint32_t>(first) * screenWidth * 4),
          nullptr),
      &std::free);
  return reply != nullptr;
}

std::optional<std::size_t> RawCapture::frame(std::string& base64) {
  if (!grabRows(0, screenHeight)) return std::nullopt;
  if (target)
    pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, 0, 0, 0, 0, 0, 0, width,
                             height);
  const unsigned char* pixels =
      target ? reinterpret_cast<const unsigned char*>(small.data()) : grab;
  // Goes in as the buffer's capacity and comes out as the JPEG's length.
  unsigned long size = capacity;
  if (tjCompress2(compressor, pixels, width, width * 4, height, TJPF_BGRX, &jpeg, &size, TJSAMP_420,
                  Screen::jpegQuality, TJFLAG_FASTDCT | TJFLAG_NOREALLOC) != 0)
    return std::nullopt;
  // Four characters for every three bytes begun, so 10 bytes need 16. The encoder's closing NUL
  // falls on the string's own terminator.
  base64.resize(4 * ((size + 2) / 3));
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), jpeg, static_cast<int>(size));
  return size;
}

Sample RawCapture::sample() const {
  return {true, grab, screenWidth, screenHeight, screenWidth * 4, PixelOrder::bgra, width, height};
}

}  // namespace velto::bench
