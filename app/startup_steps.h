#pragma once

#include <QString>

// Steps of the program's start-up that need the application object.

// Makes "openssl" the TLS back-end when Qt offers it; otherwise keeps the default.
void selectTlsBackend();

// Name, version and organisation of the application, and its window icon
// when the application has a GUI.
void setApplicationIdentity();

// Creates the data directory with its missing parents. On failure shows a
// critical message box that names the directory and returns false.
bool createDataDirectory(const QString& dataDirectory);
