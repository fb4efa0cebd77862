#pragma once

#include <optional>
#include <string>

#include "platform/defaults.h"

typedef struct _GKeyFile GKeyFile;

namespace velto::native {

// The user's persistent key-value store: a key file under the user's configuration folder,
// read once at start and rewritten atomically (write, then rename) on every change.
class KeyFileDefaults final : public Defaults {
 public:
  KeyFileDefaults();
  ~KeyFileDefaults() override;
  KeyFileDefaults(const KeyFileDefaults&) = delete;
  KeyFileDefaults& operator=(const KeyFileDefaults&) = delete;

  std::optional<std::string> string(const std::string& key) const override;
  // Stores and writes the file at once.
  void setString(const std::string& key, const std::string& value) override;
  // Stores in memory only; the next `flush` or `setString` writes it.
  void stage(const std::string& key, const std::string& value);
  void flush();

 private:
  void load();
  void save();
  bool dirty = false;
  std::string path;
  GKeyFile* file;
};

}  // namespace velto::native
