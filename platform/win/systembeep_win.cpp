#include "platform/systembeep.h"

#include <windows.h>

// The sound the user chose for the default beep.
void playSystemBeep()
{
    MessageBeep(MB_OK);
}
