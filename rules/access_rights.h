// SPDX-License-Identifier: GPL-3.0-or-later
// What the access bits let each key do, as the card decides it; the one answer the card-safety
// notes, the reports and the card writing all ask. A condition "key A or B" grants key B
// nothing while key B is readable, since a readable key B cannot open the sector's blocks.
#pragma once

#include "rules/access_tables.h"

namespace vessaro {

enum class KeyKind { A, B };

// The parts of a sector trailer the bits govern.
enum class TrailerPart { KeyA, Access, KeyB };

enum class Operation { Read, Write, Increment, Decrement };

// May this key do this to a data block under its bit triple?
bool MayOnData(const SectorBits& bits, int group, Operation operation, KeyKind key);
// May this key read or write this part of the trailer?
bool MayOnTrailer(const SectorBits& bits, TrailerPart part, Operation operation, KeyKind key);

// Whether key A reading the trailer sees key B.
bool KeyBReadable(const SectorBits& bits);
// Whether no key may ever write the access bits again.
bool AccessFrozen(const SectorBits& bits);
// Whether no key may write either key again (with the access bits frozen: nothing changes).
bool KeysFrozen(const SectorBits& bits);

} // namespace vessaro
