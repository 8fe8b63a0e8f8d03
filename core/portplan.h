#pragma once

#include <QtGlobal>

// Port group g: the server listens on 728 + 1000 g to 730 + 1000 g, the
// clients on 126 + 1000 g to 128 + 1000 g. Sums stay in 16 bits.
namespace portplan {

inline constexpr qint16 ServerPortBase0 = 728;
inline constexpr qint16 ClientPortBase0 = 126;
inline constexpr qint16 GroupStride = 1000;
inline constexpr qint16 LowestGroup = 0;
inline constexpr qint16 HighestGroup = 9;
inline constexpr qint16 ServerID = 0;
inline constexpr qint16 HighestClientID = 3;
inline constexpr int SocketCount = 3;

constexpr qint16 serverPortBase(qint16 group) { return qint16(group * GroupStride + ServerPortBase0); }
constexpr qint16 clientPortBase(qint16 group) { return qint16(group * GroupStride + ClientPortBase0); }
constexpr bool validGroup(qint16 group) { return group >= LowestGroup && group <= HighestGroup; }
constexpr bool validID(qint16 id) { return id >= ServerID && id <= HighestClientID; }
// Client k pairs with the server's socket k - 1: the client's one port and
// that socket's are the k-th of their group's.
constexpr int pairOf(qint16 clientID) { return clientID - 1; }
// The last of a group's server or client ports, from their base.
constexpr int lastPort(int base) { return base + SocketCount - 1; }
// The setup dialog names five client ports for each group, as it always has,
// though the clients take three of them.
inline constexpr int ClientPortsNamed = 5;

} // namespace portplan
