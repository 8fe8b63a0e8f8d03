#include "platform/udpoptions.h"

#include <QUdpSocket>

#include <winsock2.h>
#include <mswsock.h>

// Qt switches the report on for every UDP socket it makes; a failed switch
// leaves the read failing once, which the reader takes as the end of a turn.
void ignorePortUnreachable(QUdpSocket &socket)
{
    BOOL report = FALSE;
    DWORD returned = 0;
    WSAIoctl(SOCKET(socket.socketDescriptor()), SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned,
             nullptr, nullptr);
}
