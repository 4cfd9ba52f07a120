// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/access_rights.h"

namespace vessaro {
namespace {

// Where each right stands among a row's condition digits.
std::size_t DataDigit(Operation operation) {
    // The cast relies on Operation being declared in the digit order read, write, increment,
    // decrement. Increment is 2, so row "0110" yields '1'.
    return static_cast<std::size_t>(operation);
}

// Key A read, key A write, access bits read, access bits write, key B read, key B write.
std::size_t TrailerDigit(TrailerPart part, Operation operation) {
    // Each part owns two neighbouring digits, read then write, so writing the access bits is 1 * 2
    // + 1 = digit 3. An operation other than Write lands on the read digit.
    return static_cast<std::size_t>(part) * 2 + (operation == Operation::Write ? 1 : 0);
}

ConditionCode CodeOf(char digit) {
    return static_cast<ConditionCode>(digit - '0');
}

// Bits that match no row count as Never, so they grant no key anything, but they also make the two
// frozen tests below answer true.
ConditionCode TrailerCondition(const SectorBits& bits, TrailerPart part, Operation operation) {
    const auto conditions = TrailerConditionsForBits(BitKey(bits[kTrailerBlock]));
    return conditions ? CodeOf((*conditions)[TrailerDigit(part, operation)]) : ConditionCode::Never;
}

// The readable key B test comes before the condition, so it also voids "key B" conditions. Data
// bits 011 ("1122") under a trailer of 000 let neither key read the block.
bool Grants(ConditionCode condition, KeyKind key, bool keyBReadable) {
    if (condition == ConditionCode::Never)
        return false;
    if (key == KeyKind::B && keyBReadable)
        return false;
    return condition == ConditionCode::KeyAOrKeyB || key == KeyKind::B;
}

} // namespace

bool KeyBReadable(const SectorBits& bits) {
    return TrailerCondition(bits, TrailerPart::KeyB, Operation::Read) != ConditionCode::Never;
}

bool MayOnData(const SectorBits& bits, int group, Operation operation, KeyKind key) {
    const auto conditions = DataConditionsForBits(BitKey(bits[static_cast<std::size_t>(group)]));
    // The lookup result is tested first because an unmatched triple leaves nothing to dereference.
    return conditions &&
           Grants(CodeOf((*conditions)[DataDigit(operation)]), key, KeyBReadable(bits));
}

bool MayOnTrailer(const SectorBits& bits, TrailerPart part, Operation operation, KeyKind key) {
    return Grants(TrailerCondition(bits, part, operation), key, KeyBReadable(bits));
}

bool AccessFrozen(const SectorBits& bits) {
    return TrailerCondition(bits, TrailerPart::Access, Operation::Write) == ConditionCode::Never;
}

bool KeysFrozen(const SectorBits& bits) {
    return TrailerCondition(bits, TrailerPart::KeyA, Operation::Write) == ConditionCode::Never &&
           TrailerCondition(bits, TrailerPart::KeyB, Operation::Write) == ConditionCode::Never;
}

} // namespace vessaro
