// A GPU's render node inside one process, for a compositor that composites with OpenGL only on
// one (KWin 6) on a machine that has none. Loaded with LD_PRELOAD, it answers for
// /dev/dri/renderD128: Mesa's software driver (kms_swrast on llvmpipe) renders into dumb
// buffers, which are memory files here and are shared as their descriptors. Every other file,
// call and device is passed on untouched.
#include <dlfcn.h>
#include <drm.h>
#include <drm_mode.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <xf86drm.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// Replaces a handful of C library and libdrm functions so that one path, its descriptors and its
// device number lead to a single in-process object, while calls about other files go to the next
// definition. A client opens the node and creates a dumb buffer by ioctl, which yields a handle.
// It then asks for that handle's map offset and passes the offset to mmap, which maps the memory
// file behind it. Export and import turn handles into descriptors and back. All openers in the
// process share one handle table, guarded by a mutex.
constexpr const char* nodePath = "/dev/dri/renderD128";
constexpr unsigned nodeMajor = 226;
constexpr unsigned nodeMinor = 128;

// RTLD_NEXT searches the libraries loaded after this one, so a wrapper reaches the function it
// covers and not itself. Callers keep the result in a static, so each looks its name up once.
template <typename Function>
Function* next(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

// Identity checks must come through here. The fstat defined below asks RenderNode::is, which needs
// the file's identity, so calling it from fileOf would recurse without end.
int realFstat(int fd, struct stat* info) {
  static auto* const function = next<int(int, struct stat*)>("fstat");
  return function(fd, info);
}

// A file as the kernel knows it, whichever descriptor names it.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// A descriptor that can't be examined gives the zero FileId, which importBuffer takes as a bad
// descriptor.
FileId fileOf(int fd) {
  struct stat info {};
  if (realFstat(fd, &info) != 0) return {};
  return {info.st_dev, info.st_ino};
}

// The node's buffers by GEM handle. The node itself is a memory file of its own, so that a
// duplicated descriptor (Mesa duplicates it) is still known as the node.
class RenderNode {
 public:
  // Built on first use, since other libraries may call the wrappers before this one's own static
  // objects would be ready.
  static RenderNode& instance() {
    static RenderNode node;
    return node;
  }
  // The sign check turns away the -1 of anonymous mappings without a system call.
  bool is(int fd) const { return fd >= 0 && fileOf(fd) == file; }
  // The caller gets a duplicate to close as it likes; the node's own descriptor stays open.
  int open() const { return fcntl(descriptor, F_DUPFD_CLOEXEC, 0); }
  int control(unsigned long request, void* argument);
  // Undoes mapDumb's shift: offset 0x300000000 gives handle 3. The descriptor returned still
  // belongs to the table, so the caller must not close it.
  int bufferFile(std::uint64_t offset) {
    std::lock_guard lock(mutex);
    const auto found = buffers.find(static_cast<std::uint32_t>(offset >> 32));
    return found == buffers.end() ? -1 : found->second.fd;
  }

 private:
  // The table owns fd until release closes it. The identity is stored so that an import can
  // compare files without an fstat for each buffer.
  struct Buffer {
    int fd;
    FileId file;
  };
  RenderNode() : descriptor(memfd_create("render-node", MFD_CLOEXEC)), file(fileOf(descriptor)) {}
  int createDumb(drm_mode_create_dumb& request);
  int mapDumb(drm_mode_map_dumb& request);
  int release(std::uint32_t handle);
  int exportBuffer(drm_prime_handle& request);
  int importBuffer(drm_prime_handle& request);
  std::uint32_t keep(int fd);

  // Must stay declared before file: members are initialised in this order, and file is computed
  // from descriptor.
  const int descriptor;
  const FileId file;
  // Guards buffers and lastHandle. It isn't recursive, so a method that holds it must not call
  // keep.
  std::mutex mutex;
  std::map<std::uint32_t, Buffer> buffers;
  // Raised before use, so the first handle is 1 and a map offset of 0 names no buffer.
  std::uint32_t lastHandle = 0;
};

int fail(int error) {
  errno = error;
  return -1;
}

// Follows DRM's two-step query: a null destination only learns the length, and a second call
// brings room for the text. With room for 2, "vgem" copies "vg" and still reports 4. No
// terminating zero is written, and the copy must come before length is overwritten.
void copyOut(char* destination, __kernel_size_t& length, const char* text) {
  const std::size_t size = std::strlen(text);
  if (destination) std::memcpy(destination, text, size < length ? size : length);
  length = size;
}

int answerVersion(drm_version& version) {
  version.version_major = 1;
  version.version_minor = 0;
  version.version_patchlevel = 0;
  copyOut(version.name, version.name_len, "vgem");
  copyOut(version.date, version.date_len, "0");
  copyOut(version.desc, version.desc_len, "software render node");
  return 0;
}

// An unknown capability succeeds with 0, so the caller reads it as absent and not as a failed
// call.
int answerCapability(drm_get_cap& capability) {
  switch (capability.capability) {
    case DRM_CAP_DUMB_BUFFER:
      capability.value = 1;
      break;
    case DRM_CAP_PRIME:
      capability.value = DRM_PRIME_CAP_IMPORT | DRM_PRIME_CAP_EXPORT;
      break;
    default:
      capability.value = 0;
  }
  return 0;
}

// The request number decides which structure argument points to, so a new case must cast to the
// type that its request defines.
int RenderNode::control(unsigned long request, void* argument) {
  switch (request) {
    case DRM_IOCTL_VERSION:
      return answerVersion(*static_cast<drm_version*>(argument));
    case DRM_IOCTL_GET_CAP:
      return answerCapability(*static_cast<drm_get_cap*>(argument));
    case DRM_IOCTL_MODE_CREATE_DUMB:
      return createDumb(*static_cast<drm_mode_create_dumb*>(argument));
    case DRM_IOCTL_MODE_MAP_DUMB:
      return mapDumb(*static_cast<drm_mode_map_dumb*>(argument));
    case DRM_IOCTL_MODE_DESTROY_DUMB:
      return release(static_cast<drm_mode_destroy_dumb*>(argument)->handle);
    case DRM_IOCTL_GEM_CLOSE:
      return release(static_cast<drm_gem_close*>(argument)->handle);
    case DRM_IOCTL_PRIME_HANDLE_TO_FD:
      return exportBuffer(*static_cast<drm_prime_handle*>(argument));
    case DRM_IOCTL_PRIME_FD_TO_HANDLE:
      return importBuffer(*static_cast<drm_prime_handle*>(argument));
    default:
      return fail(EINVAL);
  }
}

// Takes ownership of fd and locks by itself, so call it without the mutex held.
std::uint32_t RenderNode::keep(int fd) {
  std::lock_guard lock(mutex);
  buffers[++lastHandle] = {fd, fileOf(fd)};
  return lastHandle;
}

int RenderNode::createDumb(drm_mode_create_dumb& request) {
  // Bytes per pixel round up to whole bytes, then the row rounds up to a multiple of 64: 100
  // pixels at 32 bits are 400 bytes, giving a pitch of 448.
  const std::uint32_t pitch = (request.width * ((request.bpp + 7) / 8) + 63) & ~63U;
  // Widened before multiplying, as a pitch of 65536 with 65536 rows already exceeds 32 bits. A
  // zero width, height or depth ends in size 0 and is refused.
  const std::uint64_t size = std::uint64_t{pitch} * request.height;
  if (size == 0) return fail(EINVAL);
  const int fd = memfd_create("dumb-buffer", MFD_CLOEXEC);
  if (fd < 0) return -1;
  // A new memory file is empty, and touching a mapping past its end would raise SIGBUS.
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    close(fd);
    return -1;
  }
  request.handle = keep(fd);
  request.pitch = pitch;
  request.size = size;
  return 0;
}

// The offset to map a buffer at names it: mmap on the node maps that buffer's file.
int RenderNode::mapDumb(drm_mode_map_dumb& request) {
  std::lock_guard lock(mutex);
  if (!buffers.count(request.handle)) return fail(ENOENT);
  // With the low half zero, the offset is a multiple of the page size, as mmap offsets have to be.
  request.offset = std::uint64_t{request.handle} << 32;
  return 0;
}

// Closes only the table's descriptor; exported descriptors and existing mappings keep the memory
// alive. Imports aren't counted, so one release ends the handle however often it was imported.
int RenderNode::release(std::uint32_t handle) {
  std::lock_guard lock(mutex);
  const auto found = buffers.find(handle);
  if (found == buffers.end()) return fail(ENOENT);
  close(found->second.fd);
  buffers.erase(found);
  return 0;
}

int RenderNode::exportBuffer(drm_prime_handle& request) {
  std::lock_guard lock(mutex);
  const auto found = buffers.find(request.handle);
  if (found == buffers.end()) return fail(ENOENT);
  // A duplicate, which the caller owns and which outlives the handle.
  request.fd =
      fcntl(found->second.fd, (request.flags & DRM_CLOEXEC) ? F_DUPFD_CLOEXEC : F_DUPFD, 0);
  return request.fd < 0 ? -1 : 0;
}

// As the kernel does, a buffer imported again gets the handle it has.
int RenderNode::importBuffer(drm_prime_handle& request) {
  const FileId imported = fileOf(request.fd);
  if (imported == FileId{}) return fail(EBADF);
  {
    // The lock ends with this block because keep below takes it again.
    std::lock_guard lock(mutex);
    for (const auto& [handle, buffer] : buffers) {
      if (buffer.file != imported) continue;
      request.handle = handle;
      return 0;
    }
  }
  // The caller keeps its own descriptor and may close it, so the table needs one of its own.
  const int fd = fcntl(request.fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return -1;
  request.handle = keep(fd);
  return 0;
}

// Only the type and device number change; st_dev and st_ino remain those of the memory file.
void describeNode(struct stat& info) {
  info.st_mode = S_IFCHR | 0666;
  info.st_rdev = makedev(nodeMajor, nodeMinor);
}

bool isNode(const char* path) {
  return path && std::strcmp(path, nodePath) == 0;
}

// Callers pass a mode only when the call may create a file, so a plain O_RDONLY gives 0 without
// touching the argument list.
mode_t modeArgument(int flags, std::va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

// The node for its path, anything else through the C library's own open.
int openThrough(int (*function)(const char*, int, ...), const char* path, int flags,
                std::va_list arguments) {
  if (isNode(path)) return RenderNode::instance().open();
  return function(path, flags, modeArgument(flags, arguments));
}

// A device record of libdrm's, in one allocation as libdrm makes them, so that it frees whole.
struct DeviceRecord {
  // Must stay first: newDeviceRecord hands out this member's address, and drmFreeDevice passes it
  // to free as the start of the allocation.
  drmDevice device;
  char* nodes[DRM_NODE_MAX];
  drmPlatformBusInfo bus;
  drmPlatformDeviceInfo platform;
  char* compatible[2];
  char node[32];
  char name[8];
};

drmDevicePtr newDeviceRecord() {
  // Zeroed memory leaves the other node pointers null and ends the compatible list after its one
  // entry.
  auto* record = static_cast<DeviceRecord*>(std::calloc(1, sizeof(DeviceRecord)));
  std::strcpy(record->node, nodePath);
  std::strcpy(record->name, "vgem");
  std::strcpy(record->bus.fullname, "/vgem");
  record->compatible[0] = record->name;
  record->platform.compatible = record->compatible;
  record->nodes[DRM_NODE_RENDER] = record->node;
  record->device.nodes = record->nodes;
  record->device.available_nodes = 1 << DRM_NODE_RENDER;
  record->device.bustype = DRM_BUS_PLATFORM;
  record->device.businfo.platform = &record->bus;
  record->device.deviceinfo.platform = &record->platform;
  return &record->device;
}

bool isOurRecord(const drmDevice* device) {
  return device && device->bustype == DRM_BUS_PLATFORM && device->nodes &&
         isNode(device->nodes[DRM_NODE_RENDER]);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  static auto* const function = next<int(const char*, int, ...)>("open");
  std::va_list arguments;
  va_start(arguments, flags);
  const int fd = openThrough(function, path, flags, arguments);
  va_end(arguments);
  return fd;
}

int open64(const char* path, int flags, ...) {
  static auto* const function = next<int(const char*, int, ...)>("open64");
  std::va_list arguments;
  va_start(arguments, flags);
  const int fd = openThrough(function, path, flags, arguments);
  va_end(arguments);
  return fd;
}

int openat(int directory, const char* path, int flags, ...) {
  static auto* const function = next<int(int, const char*, int, ...)>("openat");
  if (isNode(path)) return RenderNode::instance().open();
  std::va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return function(directory, path, flags, mode);
}

int fstat(int fd, struct stat* info) noexcept {
  const int result = realFstat(fd, info);
  if (result == 0 && RenderNode::instance().is(fd)) describeNode(*info);
  return result;
}

// The cast relies on both structures having the same layout, as they do on 64-bit Linux.
int fstat64(int fd, struct stat64* info) noexcept {
  return fstat(fd, reinterpret_cast<struct stat*>(info));
}

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) noexcept {
  static auto* const function = next<void*(void*, size_t, int, int, int, off_t)>("mmap");
  if (!RenderNode::instance().is(fd))
    return function(address, length, protection, flags, fd, offset);
  const int buffer = RenderNode::instance().bufferFile(static_cast<std::uint64_t>(offset));
  if (buffer < 0) {
    errno = EINVAL;
    return MAP_FAILED;
  }
  // The offset has served its purpose as the buffer's name, so the mapping starts at the beginning
  // of that buffer's file.
  return function(address, length, protection, flags, buffer, 0);
}

void* mmap64(void* address, size_t length, int protection, int flags, int fd,
             off64_t offset) noexcept {
  return mmap(address, length, protection, flags, fd, offset);
}

int ioctl(int fd, unsigned long request, ...) noexcept {
  static auto* const function = next<int(int, unsigned long, ...)>("ioctl");
  std::va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  if (RenderNode::instance().is(fd)) return RenderNode::instance().control(request, argument);
  return function(fd, request, argument);
}

// libdrm finds devices through sysfs, which knows no such node.
int drmGetDevices2(uint32_t, drmDevicePtr* devices, int size) {
  // A null array asks only for the count, which is 1 either way.
  if (devices && size > 0) devices[0] = newDeviceRecord();
  return 1;
}

int drmGetDevice2(int fd, uint32_t flags, drmDevicePtr* device) {
  static auto* const function = next<int(int, uint32_t, drmDevicePtr*)>("drmGetDevice2");
  if (!RenderNode::instance().is(fd)) return function(fd, flags, device);
  *device = newDeviceRecord();
  return 0;
}

int drmGetDeviceFromDevId(dev_t id, uint32_t flags, drmDevicePtr* device) {
  static auto* const function = next<int(dev_t, uint32_t, drmDevicePtr*)>("drmGetDeviceFromDevId");
  // The same number that describeNode reports, so an id taken from fstat on the node leads back
  // here.
  if (id != makedev(nodeMajor, nodeMinor)) return function(id, flags, device);
  *device = newDeviceRecord();
  return 0;
}

char* drmGetDeviceNameFromFd2(int fd) {
  static auto* const function = next<char*(int)>("drmGetDeviceNameFromFd2");
  // Copied because the caller frees the name.
  return RenderNode::instance().is(fd) ? strdup(nodePath) : function(fd);
}

void drmFreeDevice(drmDevicePtr* device) {
  static auto* const function = next<void(drmDevicePtr*)>("drmFreeDevice");
  // Records that libdrm made go back to libdrm, which knows how they were allocated.
  if (!device || !isOurRecord(*device)) return function(device);
  std::free(*device);
  *device = nullptr;
}

void drmFreeDevices(drmDevicePtr* devices, int count) {
  // Each entry goes through the wrapper above, so an array may mix both kinds of record.
  for (int i = 0; devices && i < count; ++i) drmFreeDevice(&devices[i]);
}
}
