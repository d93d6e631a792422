// zlib-format (RFC 1950) compression for PDF streams.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "util/error.h"

namespace nolt::pdf {

// `data` deflated at the default level; fails only when zlib itself does.
[[nodiscard]] Result<std::string> Deflate(std::string_view data);

// `data` inflated. Fails with "bad zlib header" when the two header bytes are no deflate
// stream header (IsHeaderError then holds) and with "damaged data: <zlib's detail>" when the
// compressed data does not read or ends early. Bytes after the end of the stream are ignored.
// Inflating past `limit` bytes fails with "inflates to more than <limit> bytes": a few
// kilobytes of someone else's file may stand for gigabytes.
[[nodiscard]] Result<std::string> Inflate(std::string_view data,
                                          std::size_t limit = static_cast<std::size_t>(-1));

// Whether an Inflate failure came from the stream header rather than the data after it.
bool IsHeaderError(const Error& err);

}  // namespace nolt::pdf
