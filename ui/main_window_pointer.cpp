// The controller configuration pushed to the game view and the session:
// which player's gun the mouse aims, which pointer device it drives, the
// crosshairs, and the light guns' aim in the core's coordinates.
#include "ui/main_window.h"

#include "input/input_manager.h"
#include "input/input_types.h"
#include "session/emulation_session.h"
#include "ui/controller_topology.h"
#include "ui/pointer_motion.h"
#include "ui/session_port.h"
#include "video/game_view.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns mouse, stick and paddle input from the game view and the input manager into gun aims, pad
// words and axis values for the session. applyControllerConfiguration drops the old pointer state,
// makes one choice per port (from the local settings, or from the network role when online),
// pushes the choices to the view and then puts the guns back to their start. Live input later
// comes through the connections made in connectPointerInput, and light gun aims meet in
// setGunAimPoint. The handlers share gunAim, padMasks and gunButtonMasks, indexed by player.
constexpr int kGunPorts = 3;
// A Pico pen on the mouse drives the first port as an MD Mouse.
constexpr int kPicoPenKind = 4;

// The pad word of the mouse Pico pen: left button bit 1, right bit 0,
// middle bit 8.
quint32 picoPenButtons(uint qtButtons)
{
    return (qtButtons & Qt::LeftButton ? 0x2u : 0u) | (qtButtons & Qt::RightButton ? 0x1u : 0u)
        | (qtButtons & Qt::MiddleButton ? 0x100u : 0u);
}

bool isLightGun(int kind)
{
    // The range test relies on DeviceKind keeping the light guns next to each other; a kind
    // inserted between the two bounds becomes a gun here.
    return kind >= DeviceKind::LightPhaser && kind <= DeviceKind::Justifier;
}

bool isPointerDevice(int kind)
{
    return kind >= DeviceKind::MdMouse && kind <= DeviceKind::SportsPad;
}

int gunCoordinate(double fraction)
{
    // Spreads 0..1 symmetrically around zero: 0.0 gives -32767, 0.5 gives 0 and 1.0 gives 32767.
    // The caller has to clamp first, because nothing here limits the result.
    return int(std::lround(fraction * 65534.0 - 32767.0));
}

double clampedFraction(double value)
{
    // NaN fails both comparisons inside std::clamp and would come out unchanged, so it is turned
    // into 0 first. Infinities are clamped to the nearer end.
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

} // namespace

void MainWindow::connectPointerInput()
{
    // The signal connected next reports changes, so the present mode has to be pushed once by
    // hand.
    gameView->setMouseCaptureMode(inputManager->mouseCaptureEnabled());
    connect(inputManager, &InputManager::mouseCaptureChanged, gameView, &GameView::setMouseCaptureMode);
    connect(gameView, &GameView::analogMouseMotion, this, [this](uint player, double dx, double dy) {
        // The player number is unsigned, so this one test keeps it within the three entries of the
        // per-player arrays.
        if (player > 2)
            return;
        // The sensitivity is a percentage: at 150 the scale is 1.5, and a motion of 4 is passed on
        // as 6.
        const double scale = inputManager->mouseSensitivity(int(player)) / 100.0;
        handlePointerMotion(player, dx * scale, dy * scale);
    });
    connect(gameView, &GameView::analogPaddleMoved, this,
            [this](uint player, int position) { session->setAnalogAxis(int(player), position); });
    connect(inputManager, &InputManager::aimMoved, this, &MainWindow::handleStickAim);
    connect(gameView, &GameView::gunAimChanged, this, [this](uint player, double x, double y, bool offscreen) {
        setGunAimPoint(int(player), QPointF(x, y), offscreen);
    });
    connect(gameView, &GameView::gunButtonsChanged, this, &MainWindow::handleGunButtons);
    // The network role decides which port this machine drives, so a new role needs the whole
    // configuration pushed again.
    connect(session->emulation(), &EmulationSession::networkRoleChanged, this, [this] {
        applyControllerConfiguration();
        updateSpeedMenu();
        if (debugMemoryAction)
            updateDebugToolAvailability();
    });
}

void MainWindow::handleGunButtons(uint player, uint qtButtons)
{
    if (player > 2)
        return;
    // The pen mapping applies to the first player alone; the other players' buttons go through the
    // masks of the input manager.
    gunButtonMasks[player] = player == 0 && picoUsesMouse() ? picoPenButtons(qtButtons)
                                                           : inputManager->gunButtonMask(int(player), int(qtButtons));
    // Pad and mouse buttons are kept in separate masks and joined here, so letting go of a mouse
    // button does not release a pad button that is still held.
    session->setPadState(int(player), padMasks[player] | gunButtonMasks[player]);
}

void MainWindow::handleStickAim(uint player, double dx, double dy)
{
    // A player who aims with the mouse ignores the stick; otherwise the two would pull the same
    // aim point in turn.
    if (player > 2 || inputManager->aimsWithMouse(int(player)))
        return;
    // The step is added to the stored, already clamped point, so pushing past an edge does not
    // pile up: 0.98 + 0.05 is stored as 1.0 and counts as off-screen, and a step of -0.05 then
    // brings the aim straight back to 0.95.
    setGunAimPoint(int(player), gunAim[player] + QPointF(dx, dy), false);
}

void MainWindow::setGunAimPoint(int player, const QPointF& point, bool offscreen)
{
    if (player < 0 || player >= kGunPorts || !inputManager->isConnected(player)
        || !isLightGun(inputManager->deviceType(player)))
        return;
    const QPointF clamped(clampedFraction(point.x()), clampedFraction(point.y()));
    // A point that clamping had to move lay outside the view, so it counts as off-screen even when
    // the caller did not say so. A NaN coordinate ends up here too.
    bool outside = offscreen || clamped != point;
    gunAim[player] = clamped;
    gunAimOffscreen[player] = outside;
    // The stored flag leaves out the viewport test, while the flag sent on includes it: an aim on
    // the border around the picture is inside the view but outside the game image.
    const QRectF viewport = gameView->inputViewport();
    outside = outside || !viewport.contains(clamped);
    // Rescales from the view to the picture. With a viewport at x 0.1 and width 0.8, an aim of 0.3
    // becomes 0.25 and goes out as -16384. The clamp also absorbs the NaN or infinity that a
    // viewport of zero width produces.
    const double nx = clampedFraction((clamped.x() - viewport.x()) / viewport.width());
    const double ny = clampedFraction((clamped.y() - viewport.y()) / viewport.height());
    gameView->setCrosshairPosition(uint(player), clamped, outside);
    session->setGunAim(player, gunCoordinate(nx), gunCoordinate(ny), outside);
}

void MainWindow::resetPointerState()
{
    gameView->releaseMouseCapture();
    resetPointerRemainders();
    session->bumpInputGeneration();
    gameView->resetAnalogPointer();
}

// The per-port choices of one push: a crosshair, the mouse-driven device.
struct MainWindow::PortPointerChoice {
    bool crosshair = false;
    bool mouseHere = false;
    int style = 0;
};

void MainWindow::applyControllerConfiguration()
{
    resetPointerState();
    const bool megaDrive = inputManager->system() == 0;
    std::array<PortPointerChoice, kGunPorts> choices {};
    if (netplayActive()) {
        choices = onlinePointerChoices(megaDrive);
    } else {
        // Clears the override that an earlier online configuration may have left set.
        inputManager->setFirstPortAsPad(false);
        for (int port = 0; port < kGunPorts; ++port) {
            const bool connected = inputManager->isConnected(port);
            const int kind = inputManager->deviceType(port);
            // Offline every connected gun gets a crosshair. The style is the port number on system
            // 0 and one higher elsewhere, so port 1 has style 1 or 2.
            choices[port] = {connected && isLightGun(kind), connected && isPointerDevice(kind),
                             megaDrive ? port : port + 1};
        }
    }

    // -1 stands for no player, and the loop takes a port while it is still -1. With mouse-aimed
    // guns on ports 1 and 2, port 1 gets the mouse, though both keep their crosshairs.
    int gunPlayer = -1;
    int pointerPlayer = -1;
    int pointerKind = 0;
    for (int port = 0; port < kGunPorts; ++port) {
        const PortPointerChoice& choice = choices[port];
        gameView->setCrosshairVisible(uint(port), inputManager->playerConfig(inputManager->system(), port).showCrosshair);
        gameView->setCrosshairEnabled(uint(port), choice.crosshair, uint(std::max(0, choice.style)));
        const bool mouseAimed = inputManager->aimsWithMouse(port);
        if (choice.crosshair && gunPlayer == -1 && mouseAimed)
            gunPlayer = port;
        if (choice.mouseHere && pointerPlayer == -1 && mouseAimed) {
            pointerPlayer = port;
            pointerKind = inputManager->deviceType(port);
        }
    }
    gameView->setGunPlayer(gunPlayer);
    // Comes after the loop so that the pen overrides whatever pointer device the ports offered.
    if (picoUsesMouse()) {
        pointerPlayer = 0;
        pointerKind = kPicoPenKind;
    }
    gameView->setPointerDevice(pointerPlayer, pointerKind);
    resetGunPorts();
}

// Online only the local player's own gun or pointer device is driven from
// this machine.
std::array<MainWindow::PortPointerChoice, 3> MainWindow::onlinePointerChoices(bool megaDrive)
{
    ControllerTopology topology;
    for (int port = 0; port < InputManager::kPortCount; ++port)
        topology.controllers[port] = {inputManager->isConnected(port), inputManager->deviceType(port)};
    topology.adapter = inputManager->effectiveAdapter();
    topology.jcart = inputManager->jcartEnabled();
    topology.jcartBase = inputManager->jcartBase();

    const int role = session->networkRole();
    const int pointerPort = pointerPortForPlayer(role, topology);
    // Roles count from 1: role 2 owns port 1, while role 0 gives -1 and so owns no port.
    const int ownPort = role - 1;
    bool ownGun = false;
    bool ownMouse = false;
    if (ownPort >= 0 && ownPort < kGunPorts) {
        const auto& own = topology.controllers[ownPort];
        ownGun = own.connected && isLightGun(own.kind);
        ownMouse = own.connected && isPointerDevice(own.kind);
        inputManager->setFirstPortAsPad(!ownGun && !ownMouse);
    } else {
        // Reached for role 0 or below, which leaves the override off, and for roles from 4 up,
        // whose port lies past the three gun ports and which play as a pad.
        inputManager->setFirstPortAsPad(role > 0);
    }

    std::array<PortPointerChoice, kGunPorts> choices {};
    for (int port = 0; port < kGunPorts; ++port) {
        const auto& controller = topology.controllers[port];
        const bool here = port == pointerPort;
        // With a gun of one's own the style follows the role, not the port the gun is mapped to:
        // role 2 gets style 1 on system 0 and style 2 elsewhere.
        const int style = ownGun ? (megaDrive ? role - 1 : role) : (megaDrive ? port : port + 1);
        // The test against pointerPort lets at most one port through; if it matches none of the
        // three, this machine drives no gun or mouse.
        choices[port] = {controller.connected && isLightGun(controller.kind) && here && ownGun,
                         controller.connected && isPointerDevice(controller.kind) && here && ownMouse, style};
    }
    return choices;
}

// Every gun starts at the centre; a connected paddle keeps its axis while
// it stays.
void MainWindow::resetGunPorts()
{
    for (int port = 0; port < kGunPorts; ++port) {
        const bool connected = inputManager->isConnected(port);
        const int kind = inputManager->deviceType(port);
        // Written for every port, because setGunAimPoint returns early for ports without a gun and
        // would leave an old aim behind.
        gunAim[port] = QPointF(0.5, 0.5);
        if (!connected)
            session->setGunAim(port, 0, 0, true);
        else if (isLightGun(kind))
            setGunAimPoint(port, QPointF(0.5, 0.5), inputManager->aimsWithMouse(port));
        else if (kind == DeviceKind::SmsPaddle) {
            // The axis is zeroed when a paddle newly appears. A repeated push with the same paddle
            // leaves its position alone, so the player does not see it jump.
            if (!(lastPortKinds[port] == DeviceKind::SmsPaddle && lastPortConnected[port]))
                session->setAnalogAxis(port, 0);
        } else if (!isPointerDevice(kind))
            session->setGunAim(port, 0, 0, true);
        // Has to follow the paddle test above, which compares against the values of the previous
        // push.
        lastPortKinds[port] = kind;
        lastPortConnected[port] = connected;
    }
}
