#pragma once

#include <string>

typedef struct _WebKitFrame WebKitFrame;
typedef struct _WebKitScriptWorld WebKitScriptWorld;

namespace velto::native::extension {

// Makes every prompt of a main frame's window carry `tag` and the frame's URL ahead of the
// page's message, and close both its texts with `tag`. Called as soon as the frame's window
// object has been made for a new document, before any script of the document runs;
// subframes are left alone.
//
// Vouching for main frames, rather than silencing subframes, fails closed: a prompt that
// comes from a window the extension never saw (a frame whose scripts are off, a world it
// does not know) carries no tag, so the UI process takes it as a subframe's. The identity
// travels inside the prompt itself, so it cannot race a separate message.
void tagMainFramePrompts(WebKitFrame* frame, WebKitScriptWorld* world, const std::string& tag);

}  // namespace velto::native::extension
