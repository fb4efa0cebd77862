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

// At most this many save streams stay open in one tab, and in the whole process; a
// `saveBegin` past either gets its neutral answer until a stream ends. Each holds a file
// descriptor, so a page that never ends its streams cannot run the process out of them.
inline constexpr std::size_t saveStreamsPerTab = 256;
inline constexpr std::size_t saveStreamsPerProcess = 1024;

// Files written chunk by chunk, into Downloads or a picked folder, and files read from the
// picked folders. The streams of a tab close with it.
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
  // One of the process's open save streams, counted while it lives.
  class StreamSlot {
   public:
    StreamSlot();
    ~StreamSlot();
    StreamSlot(const StreamSlot&) = delete;
    StreamSlot& operator=(const StreamSlot&) = delete;
    static bool available();

   private:
    static std::size_t taken;
  };
  // Open save streams by identifier; closing the file keeps what was written.
  struct SaveStream {
    std::unique_ptr<WritableFile> file;
    std::string shownPath;
    std::unique_ptr<StreamSlot> slot = std::make_unique<StreamSlot>();
  };
  bool streamAvailable() const;
  std::unordered_map<std::string, SaveStream> saves;
  // Where chunks are decoded, as large as the largest so far.
  std::vector<unsigned char> chunkBuffer;
};

}  // namespace velto
