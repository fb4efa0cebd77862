#pragma once

#include <string>

namespace velto {

// Where the application and its resources live. Any thread; the values never change.
class Bundle {
 public:
  virtual ~Bundle() = default;
  // The folder holding the real executable, without a trailing separator.
  virtual std::string bundlePath() const = 0;
  // The application's short version, e.g. "1.4.2".
  virtual std::string shortVersion() const = 0;
};

}  // namespace velto
