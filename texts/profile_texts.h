// SPDX-License-Identifier: GPL-3.0-or-later
// The sentences said of a card profile that is refused: the issuing library carries a code and
// its parameters out (ProfileError), with the file and the line to blame, and the sentence
// comes from here, "FILE:LINE: …" where a line is to blame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vessaro::texts {

enum class ProfileText {
    TomlSyntax,          // not TOML at `column`: `detail` is the parser's own words
    NestedTooDeep,       // keys or brackets nested deeper than `count`
    UnknownKey,          // the key `given` is none of `allowed`
    WrongType,           // `what` should be of type `expected`, and is `found`
    OutOfRange,          // `what` should be `low` to `high`, and is `value`
    Missing,             // `section` lacks `what`
    NothingToWrite,      // no [[sector]] and no [mad]
    LogNameEmpty,        // log names no file
    UnknownCardKind,     // a kind of card `given` that is none of mini, 1k, 4k
    NoCardKind,          // card names no kind
    KeyFileUnreadable,   // the key file it names cannot be read: `detail` says why
    KeyFileInvalid,      // the key file it names is no key file: `detail` says why
    BadSystem,           // system `given` is no 0 to 20 bytes of hex
    MasterCannotOpen,    // the master key file `path` cannot be opened: `error`
    MasterNotRegular,    // `path` is no regular file
    MasterTooOpen,       // others may read or write `path`
    MasterAccessUnknown, // who may read `path` cannot be told
    MasterCannotRead,    // `path` cannot be read: `error`
    MasterNotKey,        // `path` holds no 32 hex digits
    SectorNotArray,      // [sector] where [[sector]] is meant
    SectorRepeated,      // `sector` given twice
    SectorNotOnAll,      // sector `given` is past the smallest of the `kinds` taken
    BlockIndexRange,     // `sector` has blocks 0 to `count`; `value` given
    BlockIsTrailer,      // block `block` of `sector` is its trailer
    BlockZeroNotWritable,
    SectorZeroIsMad,
    SectorSixteenIsMad2,
    ApplicationKeyNotSector, // an applications key `given` that is no sector
    BadAid,                  // an AID `given` that is no 4 hex digits
    UriEmpty,
    NdefEmpty,
    BadLanguage, // a language `given` that is no language code
    NdefWithoutMad,
    NdefSectorsOrder,
    NdefSectorNotE103, // `sector` is not given to E103 in [mad]
    NdefSectorsEmpty,
    NoE103Sector,
    NdefTooLarge,           // `count` bytes of TLV that `sectors` (`size` bytes) cannot hold
    SectorWrittenElsewhere, // `sector` is written by `section`
    BlocksKeyNotIndex,      // a blocks key `given` that is no index
    BlockRepeated,          // block `block` given twice, the second time as `given`
    AccessAndPreset,        // `sector` gives both
    AccessMissing,          // `sector` gives neither
    UnknownPreset,          // no preset named `given`
    BadAccess,              // access `given` is no 8 hex digits
    DeriveWithout,          // `what` = "derive" with no [derive]
    BadKey,                 // `what` `given` is no 12 hex digits nor "derive"
    BadBlockHex,            // a data block `given` that is no 32 hex digits
    BadBlockType,           // a data block of type `found`
    Blocking,               // `sector`'s access bits block it: `detail` is the card check's warning
    SerialTooLarge,         // start does not fit in `count` bytes
    Unreadable,             // the profile file cannot be read: `detail` says why
    Unavailable,            // a library it needs cannot be loaded: `detail` says why
};

// The types of a TOML value, as the sentences name them.
enum class ProfileValueType { Table, Array, String, Integer, Float, Boolean, DateTime, None };

struct ProfileTextParams {
    std::string file{}; // the profile's name as shown, escaped
    int line = 0;       // the line to blame; 0: none
    int column = 0;
    std::string what{};    // the key or item the sentence is about, as the profile names it
    std::string given{};   // what was given, quoted as shown
    std::string detail{};  // another sentence taken whole
    std::string allowed{}; // the keys allowed there, a list
    std::string section{}; // "[mad]", "[[sector]]", …
    std::string path{};    // a file it names, as shown
    std::string kinds{};   // the kinds of card taken, a list
    int error = 0;         // an errno value, said in the errno table's words
    ProfileValueType expected = ProfileValueType::None, found = ProfileValueType::None;
    std::int64_t low = 0, high = 0, value = 0;
    int sector = 0, block = 0, count = 0;
    std::size_t size = 0;
    std::vector<int> sectors{};
};

std::string Sentence(ProfileText text, const ProfileTextParams& params);
// "表", "字符串", …
std::string ProfileValueTypeName(ProfileValueType type);

} // namespace vessaro::texts
