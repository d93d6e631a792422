// The engine's own input: the render input converted into plain texts and lists (see convert.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vocab/labels.h"

namespace nolt::pdfengine {

struct DescLine {
  std::string No;
  std::string Text;
};

// One part of a package line.
struct Part {
  std::string SubNo, Desc, Qty, UoM, UnitPrice, Total, Disc;
  std::vector<std::string> Bullets;
};

struct Package {
  std::vector<Part> Parts;
  // The parts are priced rows with their own figures; otherwise the package line carries the
  // prices and the parts are unpriced scope rows.
  bool ShowPrices = false;
};

struct Item {
  std::string DescMain;  // plain text
  std::string Qty;
  std::string UoM, UnitPrice, Total, Disc;
  std::vector<std::string> SubItems;  // extra bullet lines under a main row's description
  std::vector<DescLine> DescLines;
  std::optional<pdfengine::Package> Package;  // only for a package line
  int64_t No = 0;
};

struct Input {
  std::string CompanyName;
  std::vector<std::string> CompanyAddress;
  std::vector<uint8_t> LogoPNG;
  std::string Subject;
  std::string RecipientName;
  std::string RecipientCompany;
  std::string RecipientAddress;
  std::string QuoteNumber;
  std::string Date;
  std::string ValidUntil;
  std::string Revision;
  std::string Note;
  std::vector<std::string> Terms;
  std::vector<Item> Items;
  vocab::labels::DocumentLabels Labels;
  std::string DisplaySubTotal;
  std::string DisplayDiscount;
  uint64_t DiscountAmount = 0;
  uint64_t PpnAmount = 0;
  std::string DisplayPpn;
  std::string DisplayGrandTotal;
  std::string DiscountPercent;
  std::string Currency;
  std::string Closing;
  std::string VerificationCode;
  std::vector<uint8_t> QRPNG;
  std::string VerifyURL;  // where the QR code leads; empty before export
  // When the document was made: its creation and modification dates.
  std::chrono::system_clock::time_point Created{};
};

}  // namespace nolt::pdfengine
