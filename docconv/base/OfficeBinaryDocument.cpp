#include "docconv/base/OfficeBinaryDocument.h"

// The container and the main stream go before the base frees the input they read from.
THtOfficeBinaryDocument::~THtOfficeBinaryDocument() {
  MainStream.reset();
  Container.reset();
}

void THtOfficeBinaryDocument::Load() { Container = std::make_unique<TCDFContainer>(*Stream); }
