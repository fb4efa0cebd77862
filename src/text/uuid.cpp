#include "text/uuid.h"

#include <uuid/uuid.h>

namespace velto {

std::string newUUID() {
  uuid_t uuid;
  uuid_generate_random(uuid);
  char text[37];
  uuid_unparse_upper(uuid, text);
  return text;
}

}  // namespace velto
