// Additions to a finished document, written in one more rebuild that keeps every object's
// number and order: new objects after the largest, entries added to existing dictionaries, a
// few bodies replaced, and the trailer's file identifier. The structure tree, the link
// annotations and the archival declarations are added this way once every pass has run.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "util/error.h"

namespace nolt::post {

struct Amendment {
  std::map<int, std::string> added;     // new objects; numbers above the document's largest
  std::map<int, std::string> replaced;  // whole new bodies of existing objects
  std::map<int, std::string> entries;   // text put at the end of an existing dictionary
  std::string id;                       // hex digits of the trailer's /ID; none when empty
};

// The document written anew with `a` applied. Fails with errMalformedObject (wrapped) when an
// object does not read, an added number is taken, or an object given entries has no
// dictionary.
[[nodiscard]] Result<std::string> amendPDF(std::string_view pdf, const Amendment& a);

// 32 hex digits that depend on every byte of `data`: a file identifier, and the seed of subset
// tags. Not a cryptographic digest; only stable and well spread.
std::string fingerprint(std::string_view data);

}  // namespace nolt::post
