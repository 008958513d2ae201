// The tree of a reader's walk input.
#include "corpus/ReaderWalks.h"
#include "platform/HtDocument.h"

TWalkTree::TWalkTree(TPartEvent part, size_t blocksPerPart)
    : part_(std::move(part)),
      blocksPerPart_(part_ ? blocksPerPart : 0),
      document_(std::make_unique<THtDocument>()),
      open_(document_->Root()) {}

TWalkTree::~TWalkTree() = default;

void TWalkTree::Open(UStringView tag, UStringView cls, UStringView id) {
  THtNode* element = open_->AddElement(UString(tag));
  if (!cls.empty()) element->SetAttribute(u"class", cls);
  if (!id.empty()) element->SetAttribute(u"id", id);
  open_ = element;
}

void TWalkTree::Text(UStringView text) {
  if (text.empty()) return;
  // Adjacent texts are one text node, as a parse makes them.
  if (THtNode* last = open_->LastChild(); last != nullptr && last->IsText()) {
    last->AppendText(text);
    return;
  }
  open_->AddText(UString(text));
}

void TWalkTree::Close() {
  if (open_ == document_->Root()) return;
  open_ = open_->Parent();
  if (blocksPerPart_ > 0 && open_ == document_->Root() &&
      document_->Root()->ChildCount() >= blocksPerPart_)
    EndPart();
}

void TWalkTree::EndPart() {
  open_ = document_->Root();
  if (!part_) return;
  part_(*document_);
  // Handed on, the part is let go before the next part's tree is made: where the budget cannot
  // pay for that tree, what follows goes into an empty one, not after the part handed on.
  THtNode* root = document_->Root();
  while (root->ChildCount() > 0) root->RemoveChild(root->ChildCount() - 1);
  document_ = std::make_unique<THtDocument>();
  open_ = document_->Root();
}
