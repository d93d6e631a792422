// Hand-made PDFs for the post-processing tests: bodies placed with their offsets counted here,
// independently of the code under test, so one fault can be put in at a time.
#pragma once

#include <map>
#include <string>

#include <fmt/format.h>

namespace nolt::post::testpdf {

// Objects 1..N from `bodies` (each written as "N 0 obj<body>endobj"), one xref section
// starting at object 0 (free), a trailer with `trailerExtra` and startxref. `beforeXref` is
// placed between the last object and the table.
inline std::string build(const std::map<int, std::string>& bodies,
                         const std::string& trailerExtra = "", const std::string& beforeXref = "") {
  std::string out = "%PDF-1.7\n";
  std::map<int, std::size_t> at;
  for (const auto& [n, body] : bodies) {
    at[n] = out.size();
    out += fmt::format("{} 0 obj{}endobj\n", n, body);
  }
  out += beforeXref;
  std::size_t xref = out.size();
  int size = bodies.empty() ? 1 : bodies.rbegin()->first + 1;
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", size);
  for (int n = 1; n < size; n++) {
    out += at.contains(n) ? fmt::format("{:010d} 00000 n \n", at[n]) : "0000000000 65535 f \n";
  }
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R{} >>\nstartxref\n{}\n%%EOF\n", size,
                     trailerExtra, xref);
  return out;
}

// A one-page document whose page (object 3) has inline resources and raw content `content`
// in object 4.
inline std::string onePage(const std::string& content, const std::string& contentDict = "") {
  return build({{1, "\n<< /Type /Catalog /Pages 2 0 R >>\n"},
                {2, "\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\n"},
                {3,
                 "\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.92 841.92] "
                 "/Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>\n"},
                {4, fmt::format("\n<< /Length {}{} >>\nstream\n{}\nendstream\n", content.size(),
                                contentDict, content)},
                {5, "\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\n"}},
               "");
}

}  // namespace nolt::post::testpdf
