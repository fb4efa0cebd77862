#pragma once

// What the UI process and the web process extension agree on; both are built from this tree.
namespace velto::native::extension {

// The extension's folder inside the bundle: WebKit loads every module it finds there.
inline constexpr const char* folderName = "web-extensions";

// Initialization data: the process's prompt tag and the folders granted so far.
inline constexpr const char* initializationType = "(sas)";

// Sent to every web process when pages get read access below one more folder ("s").
inline constexpr const char* grantMessage = "velto.grant-read-access";

// A prompt of a main frame reaches the UI process as the tag, the frame's URL, a line feed,
// the page's own message and the tag again; its default text ends with the tag too. Nothing
// else in the page knows the tag, so a message without it came from a subframe (or a frame
// the extension never saw) and is not trusted. WebKit hands both texts over as C strings,
// which end at the first NUL, so a text that lost its closing tag did not arrive whole and
// is not trusted either.
inline constexpr char urlEnd = '\n';

}  // namespace velto::native::extension
