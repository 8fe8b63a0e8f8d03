#pragma once

#include <QtGlobal>

// The largest payload one UDP datagram can carry over IPv4: what a socket
// reads at most, sends at most, and what the notices say it can carry.
inline constexpr qsizetype LargestDatagram = 65507;
