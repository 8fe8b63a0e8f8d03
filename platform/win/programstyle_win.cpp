#include "platform/programstyle.h"

// Windows' own style draws edges and focus as the system's other programs
// have them.
void useProgramStyle() {}
