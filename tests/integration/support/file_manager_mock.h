#pragma once

#include <string>
#include <vector>

typedef struct _GSubprocess GSubprocess;
typedef struct _GDBusConnection GDBusConnection;

namespace velto::testing {

// A mocked org.freedesktop.FileManager1 (python3-dbusmock) on the session bus, for as long
// as the object lives.
class FileManagerMock {
 public:
  FileManagerMock();
  ~FileManagerMock();
  FileManagerMock(const FileManagerMock&) = delete;
  FileManagerMock& operator=(const FileManagerMock&) = delete;

  // Whether the mock owns its bus name and answers ShowItems.
  bool ready() const { return answering; }
  // The URI lists of the ShowItems calls since the last clear, oldest first.
  std::vector<std::vector<std::string>> shownItems();
  void clearCalls();

 private:
  GSubprocess* process = nullptr;
  GDBusConnection* bus = nullptr;
  bool answering = false;
};

}  // namespace velto::testing
