#pragma once

#include <functional>

namespace velto::testing {

// Runs the main loop until `done` holds or `seconds` pass; returns whether it held.
bool spinUntil(const std::function<bool()>& done, double seconds = 20);
// Runs the main loop for `seconds`.
void spinFor(double seconds);

}  // namespace velto::testing
