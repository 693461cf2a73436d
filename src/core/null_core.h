#pragma once

// The core the `Core` node holds when the native class cannot be made: every method gives its zero answer
// (empty text, 0, false, an empty record or list, no object), so the app runs on without a core instead of
// crashing on the first call.

#include "native/zero_core.h"

namespace tavik::core {

class NullCore final : public native::ZeroCore { };

}
