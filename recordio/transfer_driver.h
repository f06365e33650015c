// The loop that formatted reads and writes share: every element of the values or variables
// gets the next field of the format, which must agree with its type.
#pragma once

#include <cstddef>
#include <span>

#include "recordio/record_format.h"
#include "recordio/run_end.h"
#include "recordio/transfer_items.h"

namespace recordio {

// Calls transfer(walk, field, item, index) for each element in order; then walks the format
// on to its next field or its end, and returns the walk's final state.
template <typename Item, typename Context, typename Transfer>
FormatWalk TransferEveryElement(RecordFormat format, std::span<const Item> items, Context& context,
                                Transfer transfer) {
  FormatWalk walk = StartWalk(format);
  for (const Item& item : items) {
    for (std::size_t index = 0; index < item.elements; ++index) {
      const FormatItem* field = NextField(walk, true, context);
      if (field == nullptr || !FieldAgrees(item.type, field->kind)) {
        RaiseFatalError(DisagreementError(item.type));
      }
      transfer(walk, *field, item, index);
    }
  }
  NextField(walk, false, context);
  return walk;
}

}  // namespace recordio
