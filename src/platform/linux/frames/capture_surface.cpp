#include "platform/linux/frames/capture_surface.h"

#include <sys/shm.h>
#include <xcb/shm.h>

#include <cstdlib>

namespace velto::native {

CaptureSurface::CaptureSurface(unsigned char* pixels, int width, int height,
                               std::unique_ptr<std::uint32_t[]> memory)
    : pixels(pixels),
      width(width),
      height(height),
      stride(width * 4),
      view(pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height,
                                    reinterpret_cast<std::uint32_t*>(pixels), stride)),
      memory(std::move(memory)) {}

CaptureSurface::~CaptureSurface() {
  pixman_image_unref(view);
  // The server lets go of its side with the connection.
  if (!memory) shmdt(pixels);
}

std::unique_ptr<CaptureSurface> CaptureSurface::local(int width, int height) {
  auto memory = std::make_unique<std::uint32_t[]>(static_cast<std::size_t>(width) * height);
  auto* pixels = reinterpret_cast<unsigned char*>(memory.get());
  return std::unique_ptr<CaptureSurface>(
      new CaptureSurface(pixels, width, height, std::move(memory)));
}

std::unique_ptr<CaptureSurface> CaptureSurface::shared(xcb_connection_t* connection, int width,
                                                       int height) {
  const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
  // Readable by this user only: the frames show whatever is on the screen.
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return nullptr;
  void* address = shmat(id, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return nullptr;
  }
  std::unique_ptr<CaptureSurface> surface(
      new CaptureSurface(static_cast<unsigned char*>(address), width, height, nullptr));
  surface->seg = xcb_generate_id(connection);
  const std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
      xcb_request_check(connection, xcb_shm_attach_checked(connection, surface->seg, id, 0)),
      &std::free);
  // Both sides are attached now, or the server never will be: marked, the segment goes with
  // the last detach, even when this process crashes.
  shmctl(id, IPC_RMID, nullptr);
  if (error || xcb_connection_has_error(connection)) return nullptr;
  return surface;
}

}  // namespace velto::native
