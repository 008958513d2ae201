#include "docconv/base/WalkInput.h"

#include "platform/HtDocument.h"
#include "platform/OutputBudget.h"

void WriteTreeAsWalkInput(const THtNode& root, TWalkInput& input) {
  const THtNode* node = root.FirstChild();
  while (node != nullptr) {
    bool opened = false;
    if (node->IsElement()) {
      input.Open(node->FTag, node->GetAttribute(u"class"), node->GetAttribute(u"id"));
      opened = true;
    } else if (node->IsText()) {
      input.Text(node->Text());
    }
    if (opened && node->FirstChild() != nullptr) {
      node = node->FirstChild();
      continue;
    }
    if (opened) input.Close();
    // Leave the node, closing each ancestor it ends, up to the next sibling.
    while (node != nullptr && node != &root) {
      if (const THtNode* sibling = node->NextSibling()) {
        node = sibling;
        break;
      }
      node = node->Parent();
      if (node != &root) input.Close();
    }
    if (node == &root) node = nullptr;
  }
}

void WriteMarkupAsWalkInput(UStringView markup, TWalkInput& input) {
  if (markup.empty()) return;
  THtDocument document;
  {
    // Only what the walk input keeps is output: the parse that gives it is not.
    TUnchargedOutput uncharged;
    UString html;
    html.reserve(markup.size() + 11);
    html.append(u"<div>").append(markup).append(u"</div>");
    document.Parse(std::move(html));
  }
  const THtNode* body = document.FindFirst(u"body");
  const THtNode* holder = body ? body->FirstChild() : nullptr;
  if (!holder || !holder->IsElement()) return;
  // The holder's own children in turn; what the markup left open after the holder closed (an
  // element the markup did not end) follows it in the body.
  for (const THtNode* node = holder; node; node = node->NextSibling()) {
    if (node != holder) {
      if (node->IsText()) {
        input.Text(node->Text());
        continue;
      }
      if (!node->IsElement()) continue;
      input.Open(node->FTag, node->GetAttribute(u"class"), node->GetAttribute(u"id"));
    }
    WriteTreeAsWalkInput(*node, input);
    if (node != holder) input.Close();
  }
}

void TRecordedWalkInput::Open(UStringView tag, UStringView cls, UStringView id) {
  events_.push_back({TKind::Open, UString(tag), UString(cls), UString(id)});
}

void TRecordedWalkInput::Text(UStringView text) {
  if (!text.empty()) events_.push_back({TKind::Text, UString(text), {}, {}});
}

void TRecordedWalkInput::Close() { events_.push_back({TKind::Close, {}, {}, {}}); }

void TRecordedWalkInput::EndPart() { events_.push_back({TKind::EndPart, {}, {}, {}}); }

void TRecordedWalkInput::Replay(TWalkInput& input) const {
  for (const TEvent& event : events_) {
    switch (event.Kind) {
      case TKind::Open: input.Open(event.Tag, event.Cls, event.Id); break;
      case TKind::Text: input.Text(event.Tag); break;
      case TKind::Close: input.Close(); break;
      case TKind::EndPart: input.EndPart(); break;
    }
  }
}
