#pragma once

#include <QByteArray>
#include <QJsonObject>

class CoreHost;

// The controller hardware of a running game as a recording description
// carries it: "controllers" (eight ports with "connected", "sixButton" and
// the effective "kind"), "adapter", "jcart", "jcartBase", "playerCount" and
// "linkCable", all as the console has them now.
QJsonObject controllerTopology(const CoreHost& coreHost);

// Adds the topology keys to a recording description.
void insertControllerTopology(const CoreHost& coreHost, QJsonObject& description);

// The compact text the input manager adopts from a recording's description:
// a "controllers" array of exactly three ports alone, else an object with
// "adapter", "jcart", "jcartBase" and "controllers".
QByteArray compactControllerTopology(const QJsonObject& description);
