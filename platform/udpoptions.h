#pragma once

class QUdpSocket;

// Windows answers a send to a port nobody holds by failing the next read
// of the sending socket (the ICMP port-unreachable reported as a reset);
// other systems tell it on connected sockets only, which these are not.
// After this call the answer is not told at all (udpoptions_*.cpp, one
// picked by the build).
void ignorePortUnreachable(QUdpSocket &socket);
