#pragma once

#include <string>

typedef struct _GUnixFDList GUnixFDList;
typedef struct _GVariant GVariant;
typedef struct _GVariantType GVariantType;

namespace velto::native {

struct SystemBusCall {
  std::string service, path, interface, method;
  // Floating references are taken over.
  GVariant* parameters = nullptr;
  const GVariantType* replyType = nullptr;
  // Where the descriptors that came with the reply go, when wanted (the caller's to unref).
  GUnixFDList** replyDescriptors = nullptr;
};

// Calls a method on the system bus over a connection of its own, without starting the service
// and giving up after `timeoutMs` in all, connecting included. The application's main loop
// does not run meanwhile. The reply is the caller's to unref; null on any failure.
GVariant* callSystemBus(const SystemBusCall& call, int timeoutMs);

}  // namespace velto::native
