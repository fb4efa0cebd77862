#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bridge/documents.h"
#include "bridge/envelope.h"
#include "platform/platform.h"
#include "text/json.h"

namespace velto {

// Files written chunk by chunk, into Downloads or a picked folder, and files read from the
// picked folders.
class Transfers {
 public:
  Transfers(Documents& documents, Platform& platform);

  json::Value saveBeginCommand(const Args&);
  json::Value saveIntoBegin(const Args&);
  json::Value saveAppend(const Args&);
  json::Value saveEnd(const Args&);
  json::Value fileSize(const Args&);
  json::Value readFile(const Args&);

 private:
  std::string saveBegin(std::string_view name, HeldFolder& folder, const std::string& relative,
                        const std::string& shownFolder);
  std::string shownPath(const std::string& path);

  Documents& documents;
  Platform& system;
  // Open save streams by identifier; closing the file keeps what was written.
  struct SaveStream {
    std::unique_ptr<WritableFile> file;
    std::string shownPath;
  };
  std::unordered_map<std::string, SaveStream> saves;
  // Where chunks are decoded, as large as the largest so far.
  std::vector<unsigned char> chunkBuffer;
};

}  // namespace velto
