#include "platform/linux/webkit_extension/main_frame_prompt.h"

#include <webkit2/webkit-web-extension.h>

namespace velto::native::extension {

namespace {

// The page cannot undo or observe this: the new prompt is neither writable nor
// configurable, and it reaches the original prompt, the tag and the frame's location only
// through its own closure and built-ins taken before the page's first script. A window
// that is reused for the next document keeps the prompt it already has. Both texts are
// made strings once, as the original would, and each is closed with the tag, so that the
// UI process can tell whether it arrived whole. The layout is protocol.h's.
constexpr const char* installer = R"JS(
(function (window, tag) {
  'use strict';
  const current = Object.getOwnPropertyDescriptor(window, 'prompt');
  if (!current || !current.configurable || typeof current.value !== 'function') return;
  const original = current.value, apply = Reflect.apply, place = window.location;
  Object.defineProperty(window, 'prompt', {
    enumerable: current.enumerable, writable: false, configurable: false,
    value: {
      prompt(message, text) {
        const line = message === undefined ? '' : `${message}`;
        const value = text === undefined ? '' : `${text}`;
        return apply(original, window, [tag + place.href + '\n' + line + tag, value + tag]);
      }
    }.prompt
  });
})
)JS";

}  // namespace

void tagMainFramePrompts(WebKitFrame* frame, WebKitScriptWorld* world, const std::string& tag) {
  if (tag.empty() || !webkit_frame_is_main_frame(frame)) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* install = jsc_context_evaluate(context, installer, -1);
  JSCValue* window = jsc_context_get_global_object(context);
  JSCValue* result = jsc_value_function_call(install, JSC_TYPE_VALUE, window, G_TYPE_STRING,
                                             tag.c_str(), G_TYPE_NONE);
  jsc_context_clear_exception(context);
  g_clear_object(&result);
  g_object_unref(window);
  g_object_unref(install);
  g_object_unref(context);
}

}  // namespace velto::native::extension
