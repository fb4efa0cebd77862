#pragma once

#include <filesystem>

namespace velto::native {

// Whether web views should paint with the GPU: a render node in `renderNodes` that this
// process may open, and Mesa not told to render in software. Otherwise GL would be Mesa's
// CPU rasteriser, slower than WebKit's own CPU painting, and its shaders would be compiled
// anew at every start with an empty cache. Looks at names only: no GL is loaded.
bool paintsWithGpu(const std::filesystem::path& renderNodes = "/dev/dri");

}  // namespace velto::native
