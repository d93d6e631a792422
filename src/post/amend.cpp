/*
 * Rebuilds a document from its object bodies with an Amendment laid over them. amendPDF picks one
 * body for each number from 1 to the largest, puts the new objects after them and hands the whole
 * map to assemblePDF. The bodies are views into the source, the Amendment or a local list, so all
 * three must outlive that call.
 */
#include "post/amend.h"

#include <cstdint>
#include <list>

#include <fmt/format.h>

#include "post/pdfobject.h"

namespace nolt::post {
namespace {

Error malformed(std::string_view text) {
  return Error::withCause(fmt::format("{}: {}", errMalformedObject().message(), text),
                          errMalformedObject());
}

// Two independent 64-bit FNV-1a sums.
uint64_t fnv(std::string_view data, uint64_t basis) {
  uint64_t h = basis;
  for (unsigned char c : data) {
    h ^= c;
    h *= 0x100000001B3ULL;
  }
  return h;
}

}  // namespace

// Zero padding keeps the result at exactly 32 upper-case digits, which subsetTag relies on when it
// indexes pairs.
std::string fingerprint(std::string_view data) {
  return fmt::format("{:016X}{:016X}", fnv(data, 0xCBF29CE484222325ULL),
                     fnv(data, 0x84222325CBF29CE4ULL));
}

Result<std::string> amendPDF(std::string_view pdf, const Amendment& a) {
  auto offsets = parseXrefOffsets(pdf);
  if (!offsets) return failure(offsets.error());
  const int last = offsets->empty() ? 0 : offsets->rbegin()->first;
  std::list<std::string> made;  // new bodies; views point into them, and a list never moves them
  std::map<int, BodyText> bodies;
  for (int n = 1; n <= last; ++n) {
    auto it = offsets->find(n);
    auto body = objectBody(pdf, it == offsets->end() ? 0 : it->second);
    if (!body) return failure(body.error());
    // A replacement wins over entries for the same number, and the old body must still read.
    if (auto r = a.replaced.find(n); r != a.replaced.end()) {
      bodies[n] = std::string_view(r->second);
      continue;
    }
    if (auto e = a.entries.find(n); e != a.entries.end()) {
      // The last ">>" closes the outermost dictionary: "<< /A 1 >>" given "/B 2 " becomes "<< /A 1
      // /B 2 >>".
      std::size_t close = body->rfind(">>");
      if (close == std::string_view::npos || body->find("stream") != std::string_view::npos) {
        return failure(malformed(fmt::format("object {} has no dictionary to add to", n)));
      }
      std::string& out = made.emplace_back(body->substr(0, close));
      out += e->second;
      out += body->substr(close);
      bodies[n] = std::string_view(out);
      continue;
    }
    bodies[n] = *body;
  }
  int largest = last;
  for (const auto& [n, body] : a.added) {
    // A number up to the largest would overwrite an existing object.
    if (n <= last || n > kMaxObjectNumber) {
      return failure(malformed(fmt::format("object number {} cannot be added", n)));
    }
    bodies[n] = std::string_view(body);
    largest = std::max(largest, n);
  }
  return assemblePDF(bodies, largest, trailerInfo(pdf), a.id);
}

}  // namespace nolt::post
