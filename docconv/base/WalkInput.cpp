#include "docconv/base/WalkInput.h"

#include "platform/HtDocument.h"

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
