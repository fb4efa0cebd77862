#pragma once

namespace velto {
class JpegEncoder;
}

namespace velto::bench {

class RawCapture;

// Where a frame's time goes before the page is called, each stage timed alone on the screen
// as it is: the grab of the whole screen and of a square's rows, the JPEG in one piece and in
// strips, and the Base64 of it. Prints the median wall and CPU time of each.
void printFrameStages(RawCapture& raw, int screenHeight, JpegEncoder& serial, JpegEncoder& strips,
                      int threads);

}  // namespace velto::bench
