// Arbitrary bytes as a successful answer the program reads with a record table (a client, the
// company, a draft, an account, a request, a restore report, an archive row, an invite, a release,
// or a list of them): every reader must accept or refuse without crashing or throwing, keep its
// short message, and what it accepts must read back the same from its own JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "api/answer.h"
#include "api/records.h"
#include "util/json.h"

namespace {

using nlohmann::json;

template <class R>
nolt::Result<R> answer(const json& v) {
  return nolt::api::readAnswer<R>(v, "the answer");
}

template <class Reader>
void check(Reader read, const json& v) {
  auto first = read(v);
  if (!first) {
    if (first.error().message().size() > 200) std::abort();
    return;
  }
  const auto written = nolt::fields::write(*first);
  auto again = read(json::parse(written.dump()));
  if (!again || nolt::fields::write(*again) != written) std::abort();
}

void readAll(const json& v) {
  check(nolt::api::clientFrom, v);
  check(nolt::api::companyFrom, v);
  check(nolt::api::draftFrom, v);
  check(nolt::api::userFrom, v);
  check(nolt::api::requestFrom, v);
  check(nolt::api::restoreFrom, v);
  check(nolt::api::quotationFrom, v);
  check(answer<nolt::api::Invite>, v);
  check(answer<nolt::api::AddressChange>, v);
  check(answer<nolt::api::Decision>, v);
  check(answer<nolt::api::CompanyLogo>, v);
  check(answer<nolt::api::ReleaseInfo>, v);
  check(answer<nolt::api::Changelog>, v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto v = nolt::ParseJSON<json>(text);
  if (!v) return 0;
  readAll(*v);
  for (const char* key : {"clients", "drafts", "users", "requests", "quotations"}) {
    auto list = nolt::api::listField(*v, key, "the list");
    if (!list) continue;
    for (const json& row : *list)
      readAll(row);
  }
  return 0;
}
