#include "bridge/bridge.h"

namespace velto {

// The page relies on this exact text: every method is a synchronous prompt round trip.
const std::string_view Bridge::shim =
    "(function () {\n"
    "  var names = ['platform','version','deviceName','language','deviceCode','machineId',"
    "'keepAwake','getClipboard','setClipboard','open','fetchContact','dragWindow',\n"
    "    'protect','unprotect','saveBegin','saveAppend','saveEnd','addFolder','listFolder',"
    "'fileSize','readFile','makeFolder','deleteDoc','renameDoc','saveIntoBegin',\n"
    "    'askNotifications','notify','touchAllowed','screenAllowed','openTouchSettings',"
    "'openScreenSettings','openFolder','reveal','restart','newTab','startShare','stopShare',"
    "'shareSize','shareFrameDone','remoteInput','exit'];\n"
    "  var a = {};\n"
    "  names.forEach(function (n) {\n"
    "    a[n] = function () { var r = window.prompt('velto', JSON.stringify([n, "
    "Array.prototype.slice.call(arguments)])); return r === null ? undefined : "
    "JSON.parse(r)[0]; };\n"
    "  });\n"
    "  window.AndroidApp = a;\n"
    "})();";

}  // namespace velto
