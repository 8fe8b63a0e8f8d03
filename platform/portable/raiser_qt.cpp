#include "platform/raiser.h"

// Where Qt's raise() is all there is.
std::unique_ptr<Raiser> Raiser::forPlatform()
{
    return plain();
}
