/*
 * Turns the console's port, adapter and cartridge state into a JSON object, merges that object
 * into a recording description, and reduces a description to compact text. The shared key
 * constants keep the writing and the reading side on the same spelling. The reducing step works on
 * the JSON alone and needs no console.
 */
#include "core/controller_topology.h"

#include "core/core_host.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString kControllers = QStringLiteral("controllers");
const QString kAdapter = QStringLiteral("adapter");
const QString kJCart = QStringLiteral("jcart");
const QString kJCartBase = QStringLiteral("jcartBase");
constexpr qsizetype kShortControllerList = 3;

} // namespace

QJsonObject controllerTopology(const CoreHost& coreHost)
{
    QJsonArray ports;
    for (quint32 port = 0; port < quint32(CoreHost::kPortCount); ++port) {
        ports.append(QJsonObject {
            {QStringLiteral("connected"), coreHost.isPortConnected(port)},
            {QStringLiteral("sixButton"), coreHost.portSixButton(port)},
            {QStringLiteral("kind"), int(coreHost.effectivePortDevice(port))},
        });
    }
    // Read once, so the flag and the base in one object cannot disagree; when it is false the base
    // is 0, not the port count.
    const bool jcart = coreHost.hasJCart();
    return QJsonObject {
        {kControllers, ports},
        {kAdapter, int(coreHost.effectiveMultitap())},
        {kJCart, jcart},
        {kJCartBase, jcart ? int(coreHost.portCount()) : 0},
        {QStringLiteral("playerCount"), int(coreHost.playerCount())},
        {QStringLiteral("linkCable"), coreHost.linkCableEnabled},
    };
}

void insertControllerTopology(const CoreHost& coreHost, QJsonObject& description)
{
    const QJsonObject topology = controllerTopology(coreHost);
    // Inserting replaces a value already stored under the same key; other keys of the description
    // stay as they are.
    for (auto it = topology.begin(); it != topology.end(); ++it)
        description.insert(it.key(), it.value());
}

QByteArray compactControllerTopology(const QJsonObject& description)
{
    const QJsonValue controllers = description.value(kControllers);
    if (controllers.isArray() && controllers.toArray().size() == kShortControllerList)
        return QJsonDocument(controllers.toArray()).toJson(QJsonDocument::Compact);
    // A missing or wrongly typed key falls back to 0 or false. The eight ports written by
    // controllerTopology take this form.
    const QJsonObject compact {
        {kAdapter, description.value(kAdapter).toInt(0)},
        {kJCart, description.value(kJCart).toBool(false)},
        {kJCartBase, description.value(kJCartBase).toInt(0)},
        {kControllers, controllers},
    };
    return QJsonDocument(compact).toJson(QJsonDocument::Compact);
}
