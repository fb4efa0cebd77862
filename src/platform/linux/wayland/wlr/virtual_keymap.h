#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct xkb_context;
struct xkb_keymap;

namespace velto::native {

// The keymap a virtual keyboard carries: the default layout of libxkbcommon (XKB_DEFAULT_*
// or US) with no key repeating, since the viewer's browser repeats held keys itself, plus
// spare keys bound for a while to keysyms that the layout types only with modifiers or not
// at all. Key codes are XKB's (evdev + 8).
class VirtualKeymap {
 public:
  VirtualKeymap();
  ~VirtualKeymap();
  VirtualKeymap(const VirtualKeymap&) = delete;
  VirtualKeymap& operator=(const VirtualKeymap&) = delete;

  bool valid() const { return layout != nullptr; }
  // The layout without spare bindings, for following the keyboard's state.
  xkb_keymap* base() const { return layout; }

  struct Stroke {
    unsigned keycode = 0;
    // The modifiers that select the keysym's level, of those the level depends on at all.
    std::uint32_t modifiers = 0;
    std::uint32_t levelModifiers = 0;
  };
  // The key of the layout that has `keysym` at the lowest level of the first group.
  std::optional<Stroke> find(std::uint32_t keysym) const;
  // The key that types `keysym` with no modifier at all: the layout's own, or a spare one
  // (bound now if need be). Nothing when every spare key is taken.
  std::optional<unsigned> plainKey(std::uint32_t keysym);
  // Frees every spare key.
  void unbindAll() { bound.clear(); }
  bool hasBindings() const { return !bound.empty(); }
  std::size_t bindings() const { return bound.size(); }
  // The keymap's text with the current bindings: what the compositor is to be given.
  std::string text() const;

 private:
  struct Binding {
    unsigned keycode;
    std::uint32_t keysym;
  };
  std::optional<unsigned> levelOneKey(std::uint32_t keysym) const;

  xkb_context* context = nullptr;
  xkb_keymap* layout = nullptr;
  std::string layoutText;
  // Where the bindings go in the text: before the end of its symbols section.
  std::size_t symbolsEnd = 0;
  std::vector<unsigned> spares;
  std::vector<Binding> bound;
};

}  // namespace velto::native
