// SPDX-License-Identifier: GPL-3.0-or-later
// A card profile: what every card of a system gets (the kinds taken, each named sector's access
// bits, keys and data blocks, a card number counting up), read from a TOML file and checked
// whole before any card is touched.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "cards/card_kind.h"
#include "cards/ndef.h"
#include "issuing/key_diversification.h"
#include "reader/classic_card.h"
#include "texts/profile_texts.h"

namespace vessaro::issuing {

// A sector key as the profile gives it: the same for every card, or derived for each.
struct ProfileKey {
    std::optional<reader::Key> fixed; // nullopt for "derive"
    bool Derived() const { return !fixed; }
};

struct ProfileSector {
    int number = 0;
    int line = 0;                         // the line of its access bits, for messages
    std::array<std::uint8_t, 4> access{}; // trailer bytes 6 to 9
    ProfileKey keyA, keyB;
    std::map<int, reader::Block> blocks; // by the block's index in the sector
};

struct Derivation {
    AesKey master{};
    std::vector<std::uint8_t> system; // 0 to 20 bytes
};

struct SerialNumber {
    int sector = 0;
    int block = 0; // its index in the sector
    std::uint64_t start = 0;
    int bytes = 4; // big-endian at the start of the block
};

// The application directory the profile writes: sector 0's blocks 1 and 2 (and sector 16 of a
// 4K) with the public MAD key A and the profile's key B. Sectors not named are free.
struct ProfileMad {
    int line = 0;
    std::map<int, std::uint16_t> applications; // by sector: the AID as shown, E103 for NDEF
    ProfileKey keyB;
};

// The NDEF message the profile writes into its sectors, a URI record, a Text record or both,
// under the NFC Forum's public key A and the profile's key B.
struct ProfileNdef {
    int line = 0;
    std::optional<std::string> uri, text;
    std::string language = "zh"; // of the text
    std::vector<int> sectors;    // in sector order: those named, else the MAD's E103 sectors
    ProfileKey keyB;
};

struct Profile {
    std::string file;   // as given, for messages
    std::string sha256; // of the file's bytes, 64 upper-case digits
    std::string name;
    std::set<cards::CardKind> kinds;
    std::vector<reader::Key> keys;  // of the profile's key file, in order
    std::optional<std::string> log; // the log it names, beside the profile
    std::optional<Derivation> derive;
    std::vector<ProfileSector> sectors; // in the file's order
    std::optional<SerialNumber> serial;
    std::optional<ProfileMad> mad;
    std::optional<ProfileNdef> ndef;
};

// Why a profile is refused. Invalid: not a valid profile (a TOML error, an unknown key, a wrong
// type or value, a bad master key file). Blocking: an access text that would block its sector.
struct ProfileError {
    // Unavailable: a library the profile needs (libcrypto) cannot be loaded.
    enum class Kind { Invalid, Blocking, Unreadable, Unavailable };
    Kind kind = Kind::Invalid;
    std::string message; // its sentence (texts/profile_texts.h): "FILE:LINE: …" where a line is
                         // to blame
    texts::ProfileText text = texts::ProfileText::TomlSyntax;
    texts::ProfileTextParams params{};

    static ProfileError Of(Kind kind, texts::ProfileText text, texts::ProfileTextParams params) {
        return {kind, texts::Sentence(text, params), text, std::move(params)};
    }
};

std::variant<Profile, ProfileError> LoadProfile(const std::string& file);
// The same from the file's bytes; files it names are found beside `file`.
std::variant<Profile, ProfileError> ParseProfile(std::string_view content, const std::string& file);

// A sector whose access bits can never change once written, with what the card-safety notes say.
struct FrozenSector {
    int sector = 0;
    std::string note;
};
std::vector<FrozenSector> FrozenSectors(const Profile& profile);

// The card-safety notes of a sector's access text (frozen parts, void key-B conditions).
std::vector<std::string> SectorNotes(const ProfileSector& sector);

// A sector's keys for one card: fixed keys as given, derived ones from its UID.
reader::Key KeyFor(const Profile& profile, const ProfileSector& sector, reader::KeyKind kind,
                   std::span<const std::uint8_t> uid);

// A key the profile gives for a sector, for one card.
reader::Key KeyFor(const Profile& profile, const ProfileKey& key, int sector, reader::KeyKind kind,
                   std::span<const std::uint8_t> uid);

// The records of the profile's NDEF message: its URI, then its text.
std::vector<cards::NdefRecordInput> NdefRecords(const ProfileNdef& ndef);

// The profile's own keys for this card, every sector's key A and key B, each once: those of the
// directory and the NDEF sectors too.
std::vector<reader::Key> CardKeys(const Profile& profile, std::span<const std::uint8_t> uid);

// The block the card number goes to, with `serial` in it: the profile's own block where it
// names one, else zeros.
reader::Block SerialBlock(const Profile& profile, std::uint64_t serial);

} // namespace vessaro::issuing
