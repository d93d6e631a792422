#include "platform/interrupt.h"

namespace nolt::platform {

// The console handler installed by startProcess looks at deferringInterrupts() itself, so a
// scope has nothing to install.
void enterDeferral() {}
void leaveDeferral() {}

}  // namespace nolt::platform
