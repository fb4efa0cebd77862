#pragma once

#include <optional>
#include <string>

namespace velto {

// The user's persistent key-value store, shared by every tab. Main thread only.
class Defaults {
 public:
  virtual ~Defaults() = default;
  // The text stored under `key`, or nothing when there is none.
  virtual std::optional<std::string> string(const std::string& key) const = 0;
  // Stores `value` under `key`, replacing what was there; it survives restarts.
  virtual void setString(const std::string& key, const std::string& value) = 0;
};

}  // namespace velto
