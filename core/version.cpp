/*
 * Hands out the version numbers the build defines as macros.
 */
#include "core/version.h"

ProgramVersion programVersion()
{
    return {VORLET_VERSION_MAJOR, VORLET_VERSION_MINOR, VORLET_VERSION_PATCH};
}
