// A converted picture's SVG read both ways under the fuzzer: for a walk without the HTML parse
// and through it, and into nodes without the parse and through it, each with what it charged to
// the output budget. A disagreement is a finding libFuzzer reports.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "docconv/base/WalkInput.h"
#include "platform/HtDocument.h"
#include "platform/OutputBudget.h"
#include "platform/UString.h"

// Both node trees below `a` and `b` alike: the same nodes in document order, each with as many
// children, the same name, namespace, text and attributes.
inline bool SameNodesBelow(const THtNode& a, const THtNode& b) {
  if (a.ChildCount() != b.ChildCount()) return false;
  const THtNode* x = a.FirstChild();
  const THtNode* y = b.FirstChild();
  for (; x != nullptr && y != nullptr; x = x->NextNode(), y = y->NextNode()) {
    if (x->IsText() != y->IsText() || x->FTag != y->FTag || x->Namespace() != y->Namespace() ||
        x->Text() != y->Text() || x->ChildCount() != y->ChildCount() ||
        x->Attributes().Count() != y->Attributes().Count())
      return false;
    for (size_t i = 0; i < x->Attributes().Count(); ++i)
      if (x->Attributes()[i].Name != y->Attributes()[i].Name ||
          x->Attributes()[i].Value != y->Attributes()[i].Value)
        return false;
  }
  return x == nullptr && y == nullptr;
}

inline void AbortUnlessPictureWalksAlike(UStringView svg) {
  TRecordedWalkInput direct, parsed;
  // What the direct reading hands to the parse is the parse's on both sides.
  if (!WriteSVGAsWalkInput(svg, direct)) return;
  WriteMarkupAsWalkInput(svg, parsed);
  if (!(direct == parsed)) std::abort();

  TOutputBudget builtBudget(INT64_MAX / 2), parsedBudget(INT64_MAX / 2);
  const std::unique_ptr<THtNode> holder = THtNode::NewElement(u"div");
  {
    TOutputBudgetScope scope(builtBudget);
    if (!AppendSVGAsParsed(svg, *holder)) std::abort();
  }
  TOutputBudgetScope scope(parsedBudget);
  THtDocument document;
  document.Parse(u"<html><body>" + UString(svg) + u"</body></html>");
  const THtNode* body = document.FindFirst(u"body");
  if (body == nullptr || !SameNodesBelow(*holder, *body) ||
      builtBudget.Used() != parsedBudget.Used())
    std::abort();
}
