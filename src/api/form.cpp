/*
 * Encodes request bodies: pairs are escaped byte by byte into one string, and an upload is wrapped
 * as a single multipart part. BuildMultipart checks both names and draws the boundary before it
 * writes anything, so a failure leaves no half-built body.
 */
#include "api/form.h"

#include <random>

#include "util/quote.h"

namespace nolt::api {
namespace {

bool unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

// A name inside a quoted header parameter: quotes and backslashes escaped, control characters
// refused.
Result<std::string> quotedParam(std::string_view what, std::string_view name) {
  std::string out;
  for (char c : name) {
    // Unsigned, so bytes of 0x80 and above in UTF-8 names are not taken for control characters
    // where char is signed.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f)
      return failure(errorf("{} {} holds a control character", what, quote(name)));
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

Result<std::string> randomBoundary() {
  try {
    std::random_device source;
    std::uniform_int_distribution<int> byte(0, 255);
    std::string out;
    // Thirty bytes make 60 hex digits, within the 70 characters a multipart boundary may have.
    for (int i = 0; i < 30; ++i)
      out += fmt::format("{:02x}", byte(source));
    return out;
  } catch (const std::exception& e) {
    return failure(errorf("random boundary: {}", e.what()));
  }
}

}  // namespace

std::string QueryEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (unreserved(c)) {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      // The cast keeps a byte above 0x7F to two digits: the euro sign becomes %E2%82%AC.
      out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    }
  }
  return out;
}

std::string EncodeForm(const std::map<std::string, std::string>& form) {
  std::string out;
  for (const auto& [key, value] : form) {
    if (!out.empty()) out += '&';
    out += QueryEscape(key);
    out += '=';
    out += QueryEscape(value);
  }
  return out;
}

Result<MultipartBody> BuildMultipart(std::string_view fieldName, std::string_view filename,
                                     std::string_view data) {
  auto field = quotedParam("field name", fieldName);
  if (!field) return failure(field.error());
  auto file = quotedParam("file name", filename);
  if (!file) return failure(file.error());
  auto boundary = randomBoundary();
  if (!boundary) return failure(boundary.error());

  MultipartBody out;
  out.contentType = "multipart/form-data; boundary=" + *boundary;
  std::string& body = out.body;
  // Room for the framing around the data; longer names only cost another allocation.
  body.reserve(data.size() + 256);
  body += fmt::format(
      "--{}\r\nContent-Disposition: form-data; name=\"{}\"; filename=\"{}\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n",
      *boundary, *field, *file);
  // The data goes in unescaped; the length and randomness of the boundary are what keep it from
  // being matched inside.
  body.append(data);
  body += fmt::format("\r\n--{}--\r\n", *boundary);
  return out;
}

}  // namespace nolt::api
