#include "platform/displayloss.h"

// A platform whose windows do not end the program by themselves.
bool isDisplayLost(QtMsgType, QStringView)
{
    return false;
}
