#include "platform/programstyle.h"

// Windows' own style follows the system's high-contrast themes and its
// focus settings.
void useProgramStyle() {}
