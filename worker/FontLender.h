// The installed fonts a pool lends its readings (a reading opens no file: the PDF reader asks the
// pool for the program of an installed font whose character map it borrows).
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Fonts.h"
#include "platform/UString.h"

// A font is read once per pool, whichever reading asks for it and by whichever spelling of its
// family: what is lent is kept by the installed font the family finds (its file and face), and
// each spelling asked for leads to it, so that families that differ only in the case of their
// letters cost one read and one copy. A font is read outside the lender's lock, by the first
// reading that asks for it; the others that ask for it meanwhile wait for that read alone, and a
// reading that asks for another font waits for none.
class TFontLender {
 public:
  // The Font frame of the family's installed font (or of none).
  std::shared_ptr<const std::string> Lend(const UString& family);
  // The Font frame of no font (a reading that asked for too many).
  static std::shared_ptr<const std::string> None();

 private:
  // A font's frame, made once, by the first that asks.
  struct TLent {
    std::mutex Reading;
    std::shared_ptr<const std::string> Frame;
  };
  // The installed font a family finds (nothing: none), looked up once per spelling.
  std::optional<TInstalledFont> Find(const UString& family);
  // Counts a font's frame just read as kept, or gives up keeping it past the lender's bytes.
  void Keep(const TInstalledFont& font, const std::shared_ptr<TLent>& lent);

  std::mutex mutex_;
  std::map<UString, std::optional<TInstalledFont>> spellings_;
  std::map<TInstalledFont, std::shared_ptr<TLent>> lent_;
  size_t lentBytes_ = 0;
};
