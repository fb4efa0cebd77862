#include "platform/linux/wayland/wlr/virtual_keymap.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace velto::native {

namespace {

constexpr std::string_view noRepeat = " repeat= False,";
// Keys past 255 reach no X client through XWayland: they are spares of last resort.
constexpr unsigned lastXKeycode = 255;

std::string keymapText(xkb_keymap* keymap) {
  char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  std::string copy = text ? text : "";
  free(text);
  return copy;
}

std::size_t symbolsEndOf(const std::string& text) {
  const std::size_t start = text.find("xkb_symbols");
  if (start == std::string::npos) return std::string::npos;
  const std::size_t end = text.find("\n};", start);
  return end == std::string::npos ? end : end + 1;
}

// Every key of the symbols section gets `repeat= False`.
std::string withoutRepeat(std::string text) {
  std::size_t end = symbolsEndOf(text);
  if (end == std::string::npos) return text;
  for (std::size_t at = text.find("key <", text.find("xkb_symbols")); at < end;
       at = text.find("key <", at)) {
    const std::size_t brace = text.find('{', at);
    if (brace >= end) break;
    text.insert(brace + 1, noRepeat);
    end += noRepeat.size();
    at = brace;
  }
  return text;
}

std::string keysymName(std::uint32_t keysym) {
  std::array<char, 64> name{};
  if (xkb_keysym_get_name(keysym, name.data(), name.size()) <= 0) return {};
  return name.data();
}

std::uint32_t maskOfLevel(xkb_keymap* keymap, unsigned keycode, unsigned level) {
  std::array<xkb_mod_mask_t, 8> masks{};
  const std::size_t count =
      xkb_keymap_key_get_mods_for_level(keymap, keycode, 0, level, masks.data(), masks.size());
  return count > 0 ? masks[0] : 0;
}

bool levelHas(xkb_keymap* keymap, unsigned keycode, unsigned level, std::uint32_t keysym) {
  const xkb_keysym_t* syms = nullptr;
  const int count = xkb_keymap_key_get_syms_by_level(keymap, keycode, 0, level, &syms);
  return count == 1 && syms[0] == keysym;
}

}  // namespace

VirtualKeymap::VirtualKeymap() {
  context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!context) return;
  xkb_keymap* defaults = xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!defaults) return;
  for (unsigned code = xkb_keymap_min_keycode(defaults); code <= xkb_keymap_max_keycode(defaults);
       ++code) {
    if (xkb_keymap_key_get_name(defaults, code) &&
        xkb_keymap_num_layouts_for_key(defaults, code) == 0)
      spares.push_back(code);
  }
  std::stable_partition(spares.begin(), spares.end(),
                        [](unsigned code) { return code <= lastXKeycode; });
  layoutText = withoutRepeat(keymapText(defaults));
  xkb_keymap_unref(defaults);
  symbolsEnd = symbolsEndOf(layoutText);
  if (symbolsEnd == std::string::npos) return;
  layout = xkb_keymap_new_from_string(context, layoutText.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                      XKB_KEYMAP_COMPILE_NO_FLAGS);
}

VirtualKeymap::~VirtualKeymap() {
  xkb_keymap_unref(layout);
  xkb_context_unref(context);
}

std::optional<VirtualKeymap::Stroke> VirtualKeymap::find(std::uint32_t keysym) const {
  if (!layout) return std::nullopt;
  const unsigned first = xkb_keymap_min_keycode(layout), last = xkb_keymap_max_keycode(layout);
  for (unsigned level = 0; level < 8; ++level) {
    for (unsigned code = first; code <= last; ++code) {
      if (level >= xkb_keymap_num_levels_for_key(layout, code, 0) ||
          !levelHas(layout, code, level, keysym))
        continue;
      Stroke stroke{code, maskOfLevel(layout, code, level), 0};
      for (unsigned other = 0; other < xkb_keymap_num_levels_for_key(layout, code, 0); ++other)
        stroke.levelModifiers |= maskOfLevel(layout, code, other);
      return stroke;
    }
  }
  return std::nullopt;
}

std::optional<unsigned> VirtualKeymap::levelOneKey(std::uint32_t keysym) const {
  const auto stroke = find(keysym);
  if (stroke && stroke->modifiers == 0 && levelHas(layout, stroke->keycode, 0, keysym))
    return stroke->keycode;
  return std::nullopt;
}

std::optional<unsigned> VirtualKeymap::plainKey(std::uint32_t keysym) {
  if (const auto own = levelOneKey(keysym)) return own;
  for (const Binding& binding : bound)
    if (binding.keysym == keysym) return binding.keycode;
  if (bound.size() >= spares.size() || keysymName(keysym).empty()) return std::nullopt;
  const unsigned code = spares[bound.size()];
  bound.push_back({code, keysym});
  return code;
}

std::string VirtualKeymap::text() const {
  std::string lines;
  for (const Binding& binding : bound) {
    lines += "\tkey <";
    lines += xkb_keymap_key_get_name(layout, binding.keycode);
    lines += "> {" + std::string(noRepeat) + " [ " + keysymName(binding.keysym) + " ] };\n";
  }
  return layoutText.substr(0, symbolsEnd) + lines + layoutText.substr(symbolsEnd);
}

}  // namespace velto::native
