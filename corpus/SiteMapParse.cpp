/*
 * Pulls site-map addresses out of XML with an Expat session that keeps a stack of open element
 * names. Each outermost `loc` gathers its own text, and when it closes, its parent's name sends
 * the trimmed address to Sitemaps or Urls. IsWebAddress and the length cap filter what is kept.
 */
#include "corpus/SiteMapParse.h"

#include "corpus/ListRules.h"
#include "platform/Exceptions.h"
#include "platform/XMLExpat.h"

namespace {

class TSitemapReader : public TXMLExpatSession {
 public:
  explicit TSitemapReader(TSitemapLocs& out) : out_(out) {}

 protected:
  void OnStartElement(const UString& name, std::vector<TAttribute>&) override {
    stack_.push_back(name);
    // Only the outermost `loc` is tracked; a `loc` nested in it neither restarts the text nor is
    // taken on its own.
    if (name == u"loc" && locDepth_ == 0) {
      locDepth_ = stack_.size();
      text_.clear();
    }
  }

  void OnEndElement(const UString&) override {
    // This runs before the pop, so the loc is still on top and its parent sits one below; a loc at
    // the root has no parent and is dropped.
    if (locDepth_ == stack_.size()) {
      locDepth_ = 0;
      if (stack_.size() >= 2) Take(stack_[stack_.size() - 2]);
    }
    stack_.pop_back();
  }

  void OnText(UString&& text) override {
    // The address is the loc's own text; markup nested in it counts for nothing.
    if (locDepth_ != 0 && stack_.size() == locDepth_) text_ += text;
  }

 private:
  void Take(const UString& parent) {
    UString address = Trim(text_);
    if (!IsWebAddress(address)) return;
    // Only addresses that already pass IsWebAddress are counted here.
    if (address.size() > kMaxWebAddressLength) {
      ++out_.LongAddresses;
      return;
    }
    // A loc under any other element is dropped without a count.
    if (parent == u"sitemap") out_.Sitemaps.push_back(std::move(address));
    else if (parent == u"url") out_.Urls.push_back(std::move(address));
  }

  TSitemapLocs& out_;
  std::vector<UString> stack_;
  size_t locDepth_ = 0;
  UString text_;
};

}  // namespace

TSitemapLocs ReadSitemapLocs(std::string_view bytes) {
  TSitemapLocs out;
  if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0x1F && uint8_t(bytes[1]) == 0x8B) {
    out.Error = "The site map is compressed (gzip); compressed site maps are not read.";
    return out;
  }
  try {
    std::string storage;
    const std::string_view utf8 = XMLBytesToUtf8(bytes, storage);
    TSitemapReader reader(out);
    reader.Run(utf8);
  } catch (const std::exception& e) {
    // Addresses taken before the exception stay in out, because the reader appends as it goes; an
    // empty message is replaced so that Error is never blank after a failure.
    out.Error = e.what();
    if (out.Error.empty()) out.Error = "The site map could not be read.";
  }
  return out;
}

bool IsWebAddress(UStringView address) {
  size_t hostStart;
  if (address.size() > 7 && SameTextAscii(address.substr(0, 7), u"http://")) hostStart = 7;
  else if (address.size() > 8 && SameTextAscii(address.substr(0, 8), u"https://")) hostStart = 8;
  else return false;
  const size_t hostEnd = address.find_first_of(u"/?#", hostStart);
  const UStringView host = address.substr(
      hostStart, hostEnd == UStringView::npos ? UStringView::npos : hostEnd - hostStart);
  if (host.empty()) return false;
  for (char16_t c : address)
    if (c <= u' ' || c == 0x7F) return false;
  return true;
}

const std::vector<UString>& SitemapCandidates() {
  static const std::vector<UString> candidates = {
      u"sitemap.xml",       u"sitemap_index.xml", u"sitemapindex.xml", u"sitemap/sitemap.xml",
      u"sitemap/Index.xml", u"sitemap1.xml",      u"rss.xml",          u"atom.xml"};
  return candidates;
}

std::vector<UString> AddressParts(UStringView address) {
  const size_t slashes = address.find(u"//");
  UStringView rest = slashes == UStringView::npos ? address : address.substr(slashes + 2);
  std::vector<UString> parts;
  size_t start = 0;
  while (true) {
    const size_t end = rest.find(u'/', start);
    if (end == UStringView::npos) {
      parts.emplace_back(rest.substr(start));
      return parts;
    }
    parts.emplace_back(rest.substr(start, end - start));
    start = end + 1;
  }
}
