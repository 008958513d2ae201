// What the tree walk does at each element, done as the element opens and closes: headings and
// paragraphs are captured whole, list items watch their children (a list item's own text, or the
// rendered text of its `span`, `a` and step `div` children), `script`, `noscript` and `nav` are
// skipped, and the first `main` starts the walk over.
#include "corpus/PageTextStreamWalk.h"

#include "corpus/PageTextLines.h"

namespace {

// A bullet and a space, two code units long; Finish charges 2 for them on each bulleted line.
const UString kBullet = u"\u2022 ";

}  // namespace

namespace page_text {

void TStreamWalk::Open(uint64_t id, uint64_t parent, const UString& tag, bool step) {
  if (tag == u"main" && !mainSeen_) {
    // The walk starts over at the first `main`; what stood before it and around it is not read.
    mainSeen_ = true;
    lines_.clear();
    frames_.clear();
    textSeen_ = false;
    used_ = 0;
    return;
  }
  // Every list item being read watches its children.
  for (TFrame& f : frames_) {
    if (f.Kind != TKind::Item) continue;
    // A direct child ends the item's own text, and the swap also frees its buffer. Only `span`,
    // `a` and step `div` children are collected, each with a fresh writer and empty hidden and
    // open state.
    if (parent == f.Id) {
      f.ElementChild = true;
      UString().swap(f.Text);
      if (tag == u"span" || tag == u"a" || (tag == u"div" && step)) {
        f.Collecting = id;
        f.Writer = TInnerTextWriter();
        f.Hidden = 0;
        f.Open.clear();
      }
    } else if (f.Collecting != 0) {
      // Deeper elements inside a collected child are tracked so the writer gets their breaks and
      // leaves out their hidden parts.
      CollectorOpen(f, tag);
    }
  }
  if (IsPreformattedTag(tag)) ++preformatted_;
  // Every element gets an entry, preformatted or not, so Close can match by id and keep the count
  // right.
  preStack_.push_back({id, IsPreformattedTag(tag)});
  // Inside a capture or skip frame, elements are not visited; only their text reaches the capture.
  if (!frames_.empty() && frames_.back().Kind != TKind::Item) return;
  // The element is visited.
  if (tag == u"h1" || (tag.size() == 2 && tag[0] == u'h')) {
    textSeen_ = true;
    frames_.push_back(NewFrame(TKind::Capture, id));
    frames_.back().Prefix = tag == u"h1" ? u"<h1>" : u"<h2>";
    return;
  }
  if (tag == u"p") {
    textSeen_ = true;
    frames_.push_back(NewFrame(TKind::Capture, id));
    return;
  }
  if (tag == u"li") {
    // List items before the first heading or paragraph are skipped with all they hold. At
    // kMaxFrames frames, no frame is pushed and the reading becomes approximate.
    if (!textSeen_) {
      frames_.push_back(NewFrame(TKind::Skip, id));
    } else if (frames_.size() >= kMaxFrames) {
      approximate_ = true;
    } else {
      frames_.push_back(NewFrame(TKind::Item, id));
    }
    return;
  }
  if (tag == u"noscript" || tag == u"script" || tag == u"nav")
    frames_.push_back(NewFrame(TKind::Skip, id));
}

void TStreamWalk::Close(uint64_t id) {
  // Only the innermost entries are checked; an id that is not on top leaves both stacks as they
  // are.
  if (!preStack_.empty() && preStack_.back().first == id) {
    if (preStack_.back().second) --preformatted_;
    preStack_.pop_back();
  }
  if (!frames_.empty() && frames_.back().Id == id) {
    TFrame frame = std::move(frames_.back());
    frames_.pop_back();
    Finish(frame);
  }
  for (TFrame& f : frames_) {
    if (f.Kind != TKind::Item || f.Collecting == 0) continue;
    // When the collected child itself closes, the writer's text becomes one collected entry. Any
    // other close pops one open entry.
    if (f.Collecting == id) {
      UString text = f.Writer.Take();
      Charge(text.size());
      f.Collected.push_back(std::move(text));
      f.Collecting = 0;
      f.Hidden = 0;
      f.Open.clear();
    } else {
      CollectorClose(f);
    }
  }
}

void TStreamWalk::Text(UStringView text) {
  for (TFrame& f : frames_) {
    if (f.Kind == TKind::Item) {
      // An item's own text is gathered only until its first element child.
      if (!f.ElementChild) {
        f.Text += text;
        Charge(text.size());
      }
      if (f.Collecting != 0 && f.Hidden == 0) f.Writer.Text(text, preformatted_ > 0);
    }
  }
  // Only the innermost frame, and only when it captures, receives the text.
  if (!frames_.empty() && frames_.back().Kind == TKind::Capture) {
    frames_.back().Text += text;
    Charge(text.size());
  }
}

void TStreamWalk::CollectorOpen(TFrame& f, const UString& tag) {
  if (tag == u"td" || tag == u"th") approximate_ = true;
  // Inside a hidden element every nested element counts as hidden, so the depth returns to zero
  // only when the outermost one closes.
  if (f.Hidden > 0 || IsHiddenTag(tag)) {
    ++f.Hidden;
    f.Open.push_back({'h', UString()});
    return;
  }
  if (tag == u"br") {
    f.Writer.LineBreak();
    f.Open.push_back({'b', UString()});
    return;
  }
  f.Writer.RequireBreaks(BlockBreaks(tag));
  f.Open.push_back({'n', tag});
}

void TStreamWalk::CollectorClose(TFrame& f) {
  if (f.Open.empty()) return;
  const std::pair<char, UString> entry = std::move(f.Open.back());
  f.Open.pop_back();
  if (entry.first == 'h') --f.Hidden;
  if (entry.first == 'n') f.Writer.RequireBreaks(BlockBreaks(entry.second));
}

std::vector<UString>& TStreamWalk::Sink() {
  // Headings and paragraphs inside a list item go into that item's lines, not straight to the
  // page.
  for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
    if (it->Kind == TKind::Item) return it->Lines;
  return lines_;
}

void TStreamWalk::Finish(TFrame& frame) {
  if (frame.Kind == TKind::Capture) {
    if (frame.Prefix.empty()) {
      AddPageLine(Sink(), frame.Text, true, domain_, blocked_);
    } else {
      // For prefix "<h1>" and text "Intro" the line is "<h1>Intro</h1>"; 9 is the four-unit prefix
      // plus the five-unit closing tag.
      UString line(frame.Prefix);
      line += frame.Text;
      line += frame.Prefix.substr(0, 1);
      line += u'/';
      line += frame.Prefix.substr(1);
      Charge(9);
      AddPageLine(Sink(), line, true, domain_, blocked_);
    }
    return;
  }
  if (frame.Kind != TKind::Item) return;
  std::vector<UString>& sink = Sink();
  if (!frame.ElementChild) {
    if (Trim(frame.Text).size() > 4) {
      Charge(2);
      AddPageLine(sink, kBullet + frame.Text, true, domain_, blocked_);
    }
    return;
  }
  // With element children but nothing collected, the lines of its nested captures pass up
  // unchanged.
  if (frame.Collected.empty()) {
    for (UString& line : frame.Lines) sink.push_back(std::move(line));
    return;
  }
  bool added = false;
  for (const UString& text : frame.Collected)
    if (Trim(text).size() >= 5)
      added = AddPageLine(sink, kBullet + text, false, domain_, blocked_) || added;
  if (added) sink.emplace_back();
}

}  // namespace page_text
