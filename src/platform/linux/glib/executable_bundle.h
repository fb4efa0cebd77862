/*
 * Answers from a folder path found once, at construction, and a version fixed at build time.
 */
#pragma once

#include "platform/bundle.h"

namespace velto::native {

class ExecutableBundle final : public Bundle {
 public:
  ExecutableBundle();
  std::string bundlePath() const override { return path; }
  std::string shortVersion() const override { return VELTO_VERSION; }

 private:
  std::string path;
};

}  // namespace velto::native
