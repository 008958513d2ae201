#include "platform/Exceptions.h"

#include <exception>
#include <new>

#include "platform/OutputBudget.h"

void RethrowAsOwnException() {
  try {
    throw;
  } catch (const EHtException&) {
    throw;
  } catch (const EOutputSpent&) {
    // Not a failure: the reader base that owns the budget ends the output there.
    throw;
  } catch (const EWorkSpent&) {
    throw;  // as EOutputSpent
  } catch (const std::bad_alloc&) {
    throw EHtOfficeException("Not enough memory to read the document");
  } catch (const std::exception& e) {
    throw EHtOfficeException(std::string("The document cannot be read: ") + e.what());
  } catch (...) {
    throw EHtOfficeException("The document cannot be read");
  }
}
