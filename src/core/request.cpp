/*
 * Serializes a quotation request to ordered JSON through its field tables.
 */
#include "core/request.h"

namespace nolt::core {

nlohmann::ordered_json toJson(const QuotationInput& in) {
  return fields::write(in);
}

}  // namespace nolt::core
