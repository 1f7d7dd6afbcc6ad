// The process's one connection to the Pocket PC attached to this PC, and whether it is open.
#pragma once

namespace brisvel::modActiveSyncInit {

// Opens the connection and waits for the device to answer (at most rapi::ConnectWait()); true
// when it is now open. Every failure, a run-time one included, gives false and leaves it closed.
// While it is already open the call gives false and leaves the connection as it is.
bool ConnectDevice();
// Closes the connection when this module opened it; always true.
bool DisconnectDevice();
bool IsDeviceConnected();

}  // namespace brisvel::modActiveSyncInit
