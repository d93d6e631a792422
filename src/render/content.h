// The render input record: everything the customer document shows, as the quotation core hands
// it to a renderer. It lives apart from the engine so the core can fill it without seeing how
// the document is drawn.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"
#include "util/sharedtext.h"
#include "vocab/labels.h"

namespace nolt::render {

// A read-only set of named files, such as the embedded font assets.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The whole file; fails with "open <name>: file does not exist" for an unknown name.
  [[nodiscard]] virtual Result<std::vector<uint8_t>> ReadFile(std::string_view name) const = 0;
  // The file's bytes without a copy when they stay valid for the life of the program (files
  // compiled into it); nothing otherwise, and the file is to be read with ReadFile.
  virtual std::optional<std::span<const uint8_t>> Permanent(std::string_view) const {
    return std::nullopt;
  }
};

// Files held in memory by name; the bytes are borrowed and must outlive the set, or the
// program when added as permanent.
class MemoryFS : public FileSystem {
 public:
  void Add(std::string name, std::span<const uint8_t> bytes) {
    files_[std::move(name)] = {bytes, false};
  }
  void AddPermanent(std::string name, std::span<const uint8_t> bytes) {
    files_[std::move(name)] = {bytes, true};
  }
  Result<std::vector<uint8_t>> ReadFile(std::string_view name) const override;
  std::optional<std::span<const uint8_t>> Permanent(std::string_view name) const override;

 private:
  struct File {
    std::span<const uint8_t> bytes;
    bool permanent = false;
  };
  std::map<std::string, File, std::less<>> files_;
};

// The quotation's four brand colours, each "#RRGGBB".
struct Theme {
  std::string Deep, Accent, Soft, Ink;
};

// A numbered description bullet of an ordinary line.
struct DescriptionLine {
  std::string No;
  std::string Text;
};

// One part of a package line.
struct SubItem {
  std::string SubNo;  // such as "2.1"
  std::string Description;
  std::string UoM;
  std::string UnitPrice;  // list price, display text
  std::string Total;
  std::string Disc;  // price after discount, display text
  std::vector<std::string> Bullets;
  uint32_t Qty = 0;
};

// One priced line; amounts are display texts without the currency symbol.
struct Item {
  std::string DisplayDesc;  // may carry HTML markup, which the engine strips
  std::string UoM;
  std::string UnitPrice;
  std::string Total;
  std::string Disc;
  std::vector<SubItem> SubItems;  // parts of a package line; empty for an ordinary line
  std::vector<DescriptionLine> DescriptionLines;
  int64_t No = 0;  // 1-based line number
  uint32_t Qty = 0;
  bool ShowSubPrices = false;
};

struct Input {
  std::shared_ptr<const FileSystem> Fonts;  // the three Inter faces, read once
  render::Theme Theme;
  std::string Date;
  std::string DisplayPpn;
  std::string DisplayLeadTime;
  vocab::labels::DocumentLabels Labels;
  std::vector<std::string> Terms;
  uint64_t PpnAmount = 0;
  std::string VerificationCode;
  std::string CompanyName;
  std::string CompanyAddress;  // lines separated by line breaks
  std::string Currency;
  std::string Subject;
  std::string Note;  // note markup
  std::string RecipientName;
  std::string RecipientCompany;
  std::string RecipientAddress;
  std::string QuoteNumber;
  SharedText HTML;  // the document's HTML form, joined only when read
  std::string ValidUntil;
  std::string DisplayGrandTotal;
  std::string DisplayDiscount;
  std::string DisplaySubTotal;
  bool ShowLineDiscounts = false;
  uint64_t DiscountAmount = 0;
  std::string ServiceCategory;
  std::string Incoterm;
  std::vector<Item> Items;
  std::vector<uint8_t> LogoPNG;
  std::vector<uint8_t> QRPNG;
  uint16_t RevisionID = 0;
  uint8_t PaymentTerm = 0;
  uint8_t Validity = 0;
  uint8_t DiscountPercent = 0;
  std::string VerifyURL;  // where the QR code leads; empty before export
  // When the document was made (the quotation's clock): its creation and modification dates.
  std::chrono::system_clock::time_point Created{};
};

// The size in CSS pixels a price figure is printed at: long figures step down instead of
// wrapping (11 up to 13 bytes, 10 for 14, 9 for 15 or 16, 8 beyond).
inline int PriceSizePx(std::string_view text) {
  if (text.size() <= 13) return 11;
  if (text.size() == 14) return 10;
  if (text.size() <= 16) return 9;
  return 8;
}

}  // namespace nolt::render
