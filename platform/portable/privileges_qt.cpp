#include "platform/privileges.h"

// Where the system keeps no ports for privileged programs (Windows), the
// program gets no rights beyond its user's.
namespace privileges {

bool confine()
{
    return false;
}

LowPorts lowPorts()
{
    return {};
}

} // namespace privileges
