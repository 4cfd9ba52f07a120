// SPDX-License-Identifier: GPL-3.0-or-later
// A PN532 board on a serial port as the help and the messages give it for an example, in the
// form the system names its serial ports: "COM3" on Windows, a tty device elsewhere. A string
// literal, so that it joins the literals of the help texts.
#pragma once

#ifdef _WIN32
#define VESSARO_SERIAL_CONNSTRING_EXAMPLE "pn532_uart:COM3"
#else
#define VESSARO_SERIAL_CONNSTRING_EXAMPLE "pn532_uart:/dev/ttyUSB0"
#endif
