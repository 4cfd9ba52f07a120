// SPDX-License-Identifier: GPL-3.0-or-later
// The sentences said of a dump file's content that is no dump (the cards library's ReadError)
// and of a dump a format cannot hold (its WriteError): the library carries a code and its
// parameters out, and the sentence comes from here, for both front ends and the tests.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vessaro::texts {

// Why a file's content is no dump, by what its format expected where it stops.
enum class ReadText {
    // Any format.
    Utf16,            // text saved as `detail` ("UTF-16LE"), not UTF-8
    ControlCharacter, // `byte` at `column` (byte `at` of the file) in a text dump
    NotADump,         // no format the readers know
    // Raw binaries.
    BinarySize, // `count` bytes, no card's size
    // Emulator text.
    EmlNotABlock,  // `found` where a line of one block was expected
    EmlBlockCount, // `count` blocks, no card's number of them
    // Phone-app text.
    MctBadHeader,      // `found` where "+Sector: N" was expected
    MctSectorShort,    // `sector` ends after `count` of its `expected` block lines
    MctSectorRepeated, // `sector` given again, first on `earlierLine`
    MctNoHeaderFirst,  // `found` before any "+Sector: N"
    MctSectorFull,     // `found` after the `expected` blocks of `sector`
    MctNotABlock,      // `found` where a block line was expected
    MctNoSectors,      // not one "+Sector: N"
    // Tag files.
    NfcNotAField,         // `found` where "name: value" was expected
    NfcNoFiletypeFirst,   // `found` where the "Filetype" header was expected
    NfcVersion,           // a Version `found` lower than 2, or none
    NfcNotClassic,        // a Device type `found` other than Mifare Classic
    NfcBadUid,            // a UID `found` of no UID's length
    NfcBadCardType,       // a Mifare Classic type `found` the readers do not know
    NfcCardTypeRepeated,  // Mifare Classic type given twice
    NfcBlockBeforeHeader, // a block before Device type and Mifare Classic type
    NfcBadBlockNumber,    // a block number `found` past `expected`, the card's last block
    NfcBlockRepeated,     // `block` given twice
    NfcBadBlockBytes,     // `found` where sixteen bytes were expected
    NfcEmpty,             // nothing but blanks and comments
    NfcNoDeviceType,      // the file ends without Device type
    NfcNoCardType,        // the file ends without Mifare Classic type
    // Reader JSON.
    JsonInvalid,        // the parser's own words `detail`, what it last read `found` (or empty)
    JsonNotAnObject,    // the top level is no object
    JsonNoFileType,     // no FileType
    JsonFileType,       // a FileType `found` of no card dump
    JsonBadUid,         // Card.UID of no UID's length
    JsonNoBlocks,       // no "blocks" object, or an empty one
    JsonBadBlockNumber, // a key `found` of "blocks" that is no block number
    JsonBlockNotText,   // `block` is no string of 32 characters
    JsonBlockNotHex,    // `block` is `found`, not hexadecimal digits
    JsonBlockRepeated,  // the block key `found` given twice, first on `earlierLine`
    JsonKeyRepeated,    // the key `found` given twice in one object, first on `earlierLine`
};

struct ReadTextParams {
    // Where the reading stopped: a line of text (from 1), or a byte of binary content (from 0).
    std::optional<std::size_t> line{};
    std::optional<std::size_t> offset{};
    std::string found{};  // what the file holds there, as shown: quoted and escaped
    std::string detail{}; // taken as it is: an encoding's name, the JSON parser's message
    std::size_t count = 0;
    std::size_t column = 0; // from 1
    std::size_t at = 0;     // a byte's offset in the file
    int byte = 0;
    int sector = 0;
    int block = 0;
    int expected = 0;
    std::optional<std::size_t> earlierLine{};
};

// What was expected and what was found, without the file and the place.
std::string Sentence(ReadText text, const ReadTextParams& params);
// "FILE:LINE: …" or "FILE: 字节 N: …".
std::string Sentence(std::string_view file, ReadText text, const ReadTextParams& params);

// A block of a dump, with the sector it is in.
struct SectorBlock {
    int sector = 0;
    int block = 0;
};

// "扇区 1 的块 4、7；扇区 3 的块 12-15": the blocks in order, runs joined.
std::string BlockList(const std::vector<SectorBlock>& blocks);

// Why a dump cannot be written in a format.
enum class DumpWriteText {
    NoPlaceholders, // `format` has no placeholder, and `blocks` hold unknown bytes
};

struct DumpWriteTextParams {
    std::string format{}; // the format's name: "bin", "eml", "json", "mct", "nfc"
    std::vector<SectorBlock> blocks{};
};

std::string Sentence(DumpWriteText text, const DumpWriteTextParams& params);

// "原始二进制格式", ".eml 格式", … of a format's name.
std::string FormatLabel(std::string_view format);

} // namespace vessaro::texts
