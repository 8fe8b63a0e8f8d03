/*
 * Does nothing: the socket keeps the options it came with.
 */
#include "platform/udpoptions.h"

void ignorePortUnreachable(QUdpSocket &) {}
