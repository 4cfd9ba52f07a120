// SPDX-License-Identifier: GPL-3.0-or-later
// The PC/SC backend: the SCard* calls (pcsc-lite here; the same calls exist on macOS and
// Windows) list readers and wait for cards, and a card's transport speaks PC/SC part 3's
// storage-card APDUs (UID, load key, authenticate, read, update binary), with the value
// commands as ACR122-family readers carry them.
#pragma once

#include <memory>

#include "reader/card_transport.h"

namespace vessaro::reader {

// Throws NoService when pcscd is not running.
std::unique_ptr<Service> OpenPcsc();

} // namespace vessaro::reader
