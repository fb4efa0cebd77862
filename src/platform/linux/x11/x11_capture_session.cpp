#include "platform/linux/x11/x11_capture_session.h"

#include <poll.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace velto::native {

namespace {

// Frames are handed on as BGRA bytes: only little-endian 32-bit true colour is taken as is.
bool bgrxScreen(xcb_connection_t* connection, const xcb_screen_t* screen) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
  bool thirtyTwoBits = false;
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
    if (it.data->depth == screen->root_depth) thirtyTwoBits = it.data->bits_per_pixel == 32;
  if (!thirtyTwoBits) return false;
  for (auto depth = xcb_screen_allowed_depths_iterator(screen); depth.rem; xcb_depth_next(&depth))
    for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem;
         xcb_visualtype_next(&visual))
      if (visual.data->visual_id == screen->root_visual)
        return visual.data->red_mask == 0xff0000 && visual.data->green_mask == 0xff00 &&
               visual.data->blue_mask == 0xff;
  return false;
}

// The first event number of an extension the server has, else nothing.
std::optional<std::uint8_t> eventBase(xcb_connection_t* connection, xcb_extension_t* extension) {
  const auto* data = xcb_get_extension_data(connection, extension);
  if (!data || !data->present) return std::nullopt;
  return data->first_event;
}

// The server takes DAMAGE and XFIXES requests only from clients that told it their version.
bool agreeVersions(xcb_connection_t* connection) {
  const XcbReply<xcb_shm_query_version_reply_t> shm(
      xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr));
  const XcbReply<xcb_damage_query_version_reply_t> damage(xcb_damage_query_version_reply(
      connection, xcb_damage_query_version(connection, 1, 1), nullptr));
  const XcbReply<xcb_xfixes_query_version_reply_t> fixes(xcb_xfixes_query_version_reply(
      connection, xcb_xfixes_query_version(connection, 4, 0), nullptr));
  return shm && damage && fixes && fixes->major_version >= 2;
}

// Every stream's frames are a source of their own to the encoder.
std::uint64_t newSource() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

bool overlaps(const xcb_rectangle_t& area, const X11Monitor& monitor) {
  return area.x < monitor.x + monitor.width && area.x + area.width > monitor.x &&
         area.y < monitor.y + monitor.height && area.y + area.height > monitor.y;
}

}  // namespace

CaptureSession::CaptureSession(XcbDisplay x, const X11Monitor& monitor,
                               const StreamConfiguration& configuration,
                               std::shared_ptr<FrameSink> sink)
    : x(std::move(x)),
      monitor(monitor),
      configuration(configuration),
      sink(std::move(sink)),
      interval(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(std::max(configuration.minimumFrameInterval, 0.0)))),
      pointerInterval(std::max<Clock::duration>(interval, std::chrono::milliseconds(10))),
      source(newSource()) {}

std::unique_ptr<CaptureSession> CaptureSession::open(const std::string& displayName,
                                                     const ScreenDisplay& display,
                                                     const StreamConfiguration& configuration,
                                                     std::shared_ptr<FrameSink> sink) {
  if (configuration.width <= 0 || configuration.height <= 0) return nullptr;
  auto x = connectDisplay(displayName);
  if (!x) return nullptr;
  const auto monitors = listMonitors(x->connection.get(), x->screen);
  const auto found = std::find_if(monitors.begin(), monitors.end(), [&](const X11Monitor& m) {
    return m.identifier == display.identifier;
  });
  // A monitor that changed since it was offered is not the display that was chosen.
  if (found == monitors.end() || found->width != display.width || found->height != display.height)
    return nullptr;
  std::unique_ptr<CaptureSession> session(
      new CaptureSession(std::move(*x), *found, configuration, std::move(sink)));
  if (!session->prepare()) return nullptr;
  return session;
}

bool CaptureSession::prepare() {
  xcb_connection_t* c = connection();
  const auto shm = eventBase(c, &xcb_shm_id);
  const auto damages = eventBase(c, &xcb_damage_id);
  const auto fixes = eventBase(c, &xcb_xfixes_id);
  if (!shm || !damages || !fixes || !bgrxScreen(c, x.screen) || !agreeVersions(c)) return false;
  damageEvent = *damages + XCB_DAMAGE_NOTIFY;
  cursorEvent = *fixes + XCB_XFIXES_CURSOR_NOTIFY;
  if (const auto randrBase = eventBase(c, &xcb_randr_id)) {
    randr = true;
    randrEvent = *randrBase;
  }
  // The first segment now: a server that refuses it refuses the capture.
  return addSurface() && watch();
}

// Frames are grabbed at the monitor's size straight into the pooled segments; the encoder
// scales them to the configured size, strip by strip on its threads. A segment is added only
// when a frame finds every other one out, up to the queue's depth: frames handled quickly
// need only one.
std::shared_ptr<CaptureSurface> CaptureSession::addSurface() {
  if (pool.size() >= static_cast<std::size_t>(std::max(configuration.queueDepth, 1)))
    return nullptr;
  auto surface = CaptureSurface::shared(connection(), monitor.width, monitor.height);
  if (!surface) return nullptr;
  outdated[surface.get()].add({0, monitor.height});
  pool.add(std::move(surface));
  return pool.acquire();
}

// Damage to the root window covers every window on it; the root's configure events and
// RandR's tell of layout changes; XFixes of new cursor images.
bool CaptureSession::watch() {
  xcb_connection_t* c = connection();
  damage = xcb_generate_id(c);
  const XcbReply<xcb_generic_error_t> error(xcb_request_check(
      c, xcb_damage_create_checked(c, damage, root(), XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX)));
  if (error) return false;
  damaged = xcb_generate_id(c);
  xcb_xfixes_create_region(c, damaged, 0, nullptr);
  const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, root(), XCB_CW_EVENT_MASK, &structure);
  if (randr)
    xcb_randr_select_input(c, root(),
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
  if (configuration.showsCursor) {
    xcb_xfixes_select_cursor_input(c, root(), XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
    cursor.refresh(c);
    cursor.track(c, root());
  }
  nextFrame = nextPointerCheck = Clock::now();
  return !xcb_connection_has_error(c);
}

bool CaptureSession::run(const std::atomic<bool>& stopping) {
  while (!stopping.load()) {
    // Events again after the step: its round trips may have queued some.
    if (!handleEvents() || !step() || !handleEvents()) return false;
    wait();
  }
  return true;
}

// Handling asks the server again, which may queue more events: they are handled too, so
// none waits unseen behind the poll.
bool CaptureSession::handleEvents() {
  xcb_connection_t* c = connection();
  for (;;) {
    bool any = false;
    bool layout = false;
    bool newCursor = false;
    while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
      any = true;
      const std::uint8_t type = event->response_type & 0x7f;
      if (type == damageEvent) {
        if (overlaps(reinterpret_cast<const xcb_damage_notify_event_t*>(event.get())->area,
                     monitor))
          dirty = true;
      } else if (type == cursorEvent) {
        newCursor = true;
      } else if (type == XCB_CONFIGURE_NOTIFY ||
                 (randr && (type == randrEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                            type == randrEvent + XCB_RANDR_NOTIFY))) {
        layout = true;
      }
    }
    if (xcb_connection_has_error(c)) return false;
    if (!any) return true;
    if (layout && !monitorUnchanged()) return false;
    if (newCursor) {
      const bool before = cursor.touches(monitor);
      cursor.refresh(c);
      if (before || cursor.touches(monitor)) due = true;
    }
  }
}

bool CaptureSession::monitorUnchanged() {
  const auto monitors = listMonitors(connection(), x.screen);
  const auto now = std::find_if(monitors.begin(), monitors.end(), [&](const X11Monitor& m) {
    return m.identifier == monitor.identifier;
  });
  return now != monitors.end() && now->x == monitor.x && now->y == monitor.y &&
         now->width == monitor.width && now->height == monitor.height;
}

bool CaptureSession::step() {
  const auto now = Clock::now();
  // The pointer moves without events: its place is asked for at the frame pace.
  if (configuration.showsCursor && now >= nextPointerCheck) {
    const bool before = cursor.touches(monitor);
    if (cursor.track(connection(), root()) && (before || cursor.touches(monitor))) due = true;
    nextPointerCheck = now + pointerInterval;
  }
  if (sink->refresh.exchange(false)) due = true;
  starved = false;
  if (!(dirty || due) || now < nextFrame) return true;
  auto frame = pool.acquire();
  if (!frame) frame = addSurface();
  if (!frame) {
    starved = true;
    return true;
  }
  const auto changed = capture(*frame);
  if (!changed) return false;
  // Damage reported before the last frame took it, or off the monitor, changed nothing here.
  if (*changed || due) {
    drawCursor(*frame);
    post(std::move(frame));
    nextFrame = now + interval;
  }
  dirty = due = false;
  return true;
}

// The monitor's rows damaged since this was last asked, from its top; nothing when the
// server failed.
std::optional<RowSpans> CaptureSession::takeDamage() {
  xcb_connection_t* c = connection();
  // Emptied, the damage reports the next change again; what it held is moved to be read, in
  // one step, so no change falls between the two.
  xcb_damage_subtract(c, damage, XCB_NONE, damaged);
  const XcbReply<xcb_xfixes_fetch_region_reply_t> region(
      xcb_xfixes_fetch_region_reply(c, xcb_xfixes_fetch_region(c, damaged), nullptr));
  if (!region) return std::nullopt;
  const xcb_rectangle_t* areas = xcb_xfixes_fetch_region_rectangles(region.get());
  RowSpans rows;
  for (int i = 0; i < xcb_xfixes_fetch_region_rectangles_length(region.get()); ++i)
    if (overlaps(areas[i], monitor))
      rows.add({std::max(areas[i].y - monitor.y, 0),
                std::min(areas[i].y + areas[i].height - monitor.y, monitor.height)});
  return rows;
}

// Brings `frame` up to date, grabbing only the rows it no longer shows; whether any of the
// monitor's rows changed since the last frame, or nothing when the server failed.
std::optional<bool> CaptureSession::capture(CaptureSurface& frame) {
  const auto changed = takeDamage();
  if (!changed) return std::nullopt;
  for (auto& [surface, rows] : outdated) rows.add(*changed);
  changedSincePosted.add(*changed);
  RowSpans& rows = outdated[&frame];
  if (!grab(frame, rows)) return std::nullopt;
  rows.clear();
  return !changed->empty();
}

void CaptureSession::drawCursor(CaptureSurface& frame) {
  // Where the last frame had the cursor, this one shows what is under it, or the cursor again.
  changedSincePosted.add(cursorRows);
  cursorRows = {};
  if (!configuration.showsCursor || !cursor.touches(monitor)) return;
  cursor.draw(frame.image(), monitor);
  cursorRows = cursor.rowsOn(monitor);
  changedSincePosted.add(cursorRows);
  // Its pixels are no screen's: grabbed again before the surface is next used.
  outdated[&frame].add(cursorRows);
}

// Whole rows of the monitor land in their place in the segment, at its stride.
bool CaptureSession::grab(CaptureSurface& frame, const RowSpans& rows) {
  xcb_connection_t* c = connection();
  std::vector<xcb_shm_get_image_cookie_t> grabs;
  for (const RowSpan& span : rows.spans())
    grabs.push_back(xcb_shm_get_image(
        c, root(), static_cast<std::int16_t>(monitor.x),
        static_cast<std::int16_t>(monitor.y + span.first),
        static_cast<std::uint16_t>(monitor.width),
        static_cast<std::uint16_t>(span.end - span.first), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
        frame.segment(),
        static_cast<std::uint32_t>(span.first) * static_cast<std::uint32_t>(frame.rowBytes())));
  bool grabbed = true;
  // Every reply is taken, so none is left waiting on the connection.
  for (const auto& cookie : grabs)
    grabbed =
        XcbReply<xcb_shm_get_image_reply_t>(xcb_shm_get_image_reply(c, cookie, nullptr)) && grabbed;
  return grabbed;
}

// The task holds the surface: run or dropped, it gives it back to the pool, and the capture
// thread hears of it in case it waits for one.
void CaptureSession::post(std::shared_ptr<CaptureSurface> frame) {
  sink->queue.post([frame = std::move(frame), sink = sink, width = configuration.width,
                    height = configuration.height, source = source, sequence = ++sequence,
                    changed = changedSincePosted.spans()]() mutable {
    Sample sample = frame->sample(PixelOrder::bgra, width, height);
    sample.source = source;
    sample.sequence = sequence;
    sample.changed = &changed;
    sink->output(sample);
    frame.reset();
    sink->wake.signal();
  });
  changedSincePosted.clear();
}

void CaptureSession::wait() {
  xcb_connection_t* c = connection();
  xcb_flush(c);
  const auto now = Clock::now();
  auto until = Clock::time_point::max();
  if (configuration.showsCursor) until = nextPointerCheck;
  // A starved frame waits for a surface to come back, signalled by the task that had it.
  if (dirty || due) until = std::min(until, starved ? now + pointerInterval : nextFrame);
  int timeout = -1;
  if (until != Clock::time_point::max()) {
    const std::chrono::duration<double, std::milli> left =
        std::max(until - now, Clock::duration::zero());
    timeout = static_cast<int>(std::ceil(left.count()));
  }
  pollfd fds[] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {sink->wake.fd(), POLLIN, 0}};
  poll(fds, 2, timeout);
  if (fds[1].revents & POLLIN) sink->wake.clear();
}

}  // namespace velto::native
