#pragma once

#include <QDialog>
#include <QJsonArray>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;
class QVBoxLayout;

// The non-modal dialog that collects what hosting a session needs: an
// optional password and, in a collapsed advanced section, the connection
// that finds the public address, an address to advertise and the TCP port.
// It checks only the address's shape; a refused address keeps it open with
// the error shown, and so does a request the controller refuses (a port in
// use), with everything typed kept. It deletes itself when closed.
class NetplayCreateDialog : public QDialog {
    Q_OBJECT

public:
    // connections: the lobby state's "connections" array, read once.
    explicit NetplayCreateDialog(const QJsonArray& connections, QWidget* parent = nullptr);

    void accept() override;
    // Called while its request is handled: the dialog stays open showing
    // the reason; portAtFault opens the advanced section at the port.
    void refuse(const QString& reason, bool portAtFault);

signals:
    void createRequested(quint16 port, QString advertisedAddress, QString password, QString connectionId);

private:
    void addPasswordRow(QVBoxLayout* layout);
    void addAdvancedSection(QVBoxLayout* layout, const QJsonArray& connections);
    void fillConnections(const QJsonArray& connections);
    void showAdvanced(bool shown);
    void refuseAddress();

    QLineEdit* password = nullptr;
    QToolButton* advancedToggle = nullptr;
    QWidget* advanced = nullptr;
    QComboBox* connection = nullptr;
    QLineEdit* address = nullptr;
    QSpinBox* port = nullptr;
    QLabel* error = nullptr;
    bool refused = false;
};
