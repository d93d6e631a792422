// The company database as an alternative source of clients and of the company identity. The
// command line never opens one; a session without a store asks the server instead.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/identity.h"
#include "util/error.h"
#include "vocab/labels.h"

namespace nolt::core {

struct CustomerRecord {
  std::string Name;     // legal name
  std::string Address;  // primary address, "" when there is none
};

class Store {
 public:
  virtual ~Store() = default;

  // The client with this code, or "customer code %d not found".
  [[nodiscard]] virtual Result<CustomerRecord> GetCustomerByCode(uint8_t code) = 0;
  // The company record; "get company profile: ..." on failure.
  [[nodiscard]] virtual Result<CompanyProfile> GetCompanyProfile() = 0;
  // Unit value → label in the company's order; "get company units: ..." or "scan company
  // unit: ..." on failure.
  [[nodiscard]] virtual Result<std::map<std::string, std::string>> GetCompanyUnits() = 0;
  // The labels with the company's overrides applied; "get company labels: ..." or "scan
  // company label: ..." on failure.
  [[nodiscard]] virtual Result<vocab::labels::DocumentLabels> GetCompanyLabels() = 0;
};

}  // namespace nolt::core
