/*
 * Turns the connection settings into one line of text and passes texts on to the status pane, if
 * there is one.
 */
#include "status_text.h"

#include <cstdio>
#include <cstring>

void SetStatusText(StatusPane* pane, const std::string& text) {
    if (pane) pane->ShowMessage(text);
}

std::string ConnectionText(const CommSettings& settings) {
    char text[320];
    if (settings.UseTcp) {
        // The address may fill its array without a terminating zero, so it is copied into a zeroed
        // buffer one byte longer before %s reads it.
        char address[sizeof settings.NetworkAddress + 1] = {};
        std::memcpy(address, settings.NetworkAddress, sizeof settings.NetworkAddress);
        std::snprintf(text, sizeof text, "%s: %d", address, settings.TcpPort);
    } else if (settings.PortDevice[0] != '\0') {
        // The precision stops the read at the end of the array, so a device name that fills it
        // needs no terminator either.
        std::snprintf(text, sizeof text, "%.*s: %d", static_cast<int>(sizeof settings.PortDevice),
                      settings.PortDevice, settings.CurrentBaudRate);
    } else {
        std::snprintf(text, sizeof text, "COM%d: %d", settings.Port, settings.CurrentBaudRate);
    }
    return text;
}

void ShowConnectionText(StatusPane* pane, const CommSettings& settings) {
    if (pane) pane->ShowMessage(ConnectionText(settings));
}
