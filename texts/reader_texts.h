// SPDX-License-Identifier: GPL-3.0-or-later
// The sentences said of what goes wrong between the program and a reader, one table for both
// front ends: the reader library carries a code and its parameters out (ReaderError), and the
// sentence comes from here, so that each can be tested by its code and translated in one place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "texts/access_texts.h"
#include "texts/card_texts.h"

namespace vessaro::texts {

// What a step with the card was doing, for a sentence about it.
enum class Step {
    None,
    ReadAtr,        // 读取 ATR
    Transmit,       // 传输命令
    Reconnect,      // 重新连接卡片
    ReadUid,        // 读取 UID
    LoadKey,        // 载入密码
    Authenticate,   // 验证密码
    ReadBlock,      // 读块
    WriteBlock,     // 写块
    ValueOperation, // 数值操作
    TransferValue,  // 传送数值
};

enum class ReaderText {
    ServiceDown,              // pcscd is not running, or stopped
    CardHeldElsewhere,        // another program holds the card
    CardHeldTooLong,          // ... and did not let go within `seconds`
    CardHeldWaiting,          // ... while the job waits up to `seconds` (a note, not a failure)
    CannotConnect,            // connecting to the card failed with the PC/SC `code`
    ReaderGoneOrServiceDown,  // the reader, or pcscd, went away
    CardLeft,                 // the card left the reader (during `step`, when given)
    StepFailed,               // `step` failed with the PC/SC `code`
    WaitForCardCancelled,     // the wait for a card was cancelled
    ReaderDisconnected,       // a reader went away while the service was asked
    ServiceError,             // the service failed with `code`
    LibnfcUnavailable,        // libnfc cannot start; `detail`: the loader's words, when not loaded
    DeviceLost,               // the libnfc device went away; `detail` is libnfc's own text
    NamedDeviceUnavailable,   // a device the user named cannot be opened, for `openProblem`
    DeviceCannotOpen,         // a listed device cannot be opened
    DeviceHeldElsewhere,      // another program holds the libnfc device
    DeviceHeldTooLong,        // ... and did not let go within `seconds`
    DeviceHeldWaiting,        // ... while the job waits up to `seconds` (a note, not a failure)
    NoLibnfcDevice,           // no libnfc device for a job that needs one
    SeveralLibnfcDevices,     // more than one, and none named
    WaitForReaderCancelled,   // the wait for another program to let go was cancelled
    NoRawFrames,              // the reader sends no raw frames
    NotClassic,               // a card that is no Classic; `detail` is its ATR
    ServiceStoppedMidway,     // pcscd stopped during a transfer
    CancelledAfterLostAnswer, // a job cancelled while a lost answer was looked into
    IncompleteAnswer,         // an answer of `count` bytes, less than a status word
    NoUid,                    // the reader gave no UID
    KeyNotLoaded,             // the reader refused a key into both slots
    BadBlockAnswer,           // the answer to reading `block` had the wrong length
    NoValueCommands,          // the reader carries no value commands
    ValueOnlyInPlace,         // the reader stores a changed value only back into `block`
    NoReaders,                // no reader attached
    NoReaderNamed,            // none whose name contains `part`; `readers` are the attached
    NoCard,                   // no card in `readers` (within `seconds`, when given)
    ReadingCancelled,         // a reading stopped as asked
    NotGen1a,                 // the card does not answer the gen1a unlock
    BackdoorNeedsLibnfc,      // a backdoor job asked of `reader`, a PC/SC reader
    CardLeftAfterUnlock,      // the card did not answer a selection after the unlock
    BackdoorCardLeft,         // no answer reading `block` through the backdoor
    BackdoorBadAnswer,        // a garbled answer reading `block` through the backdoor
    BackdoorNotWritten,       // no answer to the write command for `block`: not written
    BackdoorWriteUnconfirmed, // the data for `block` not acknowledged: its content unknown
    BackdoorReadBackDiffers,  // `block` read back otherwise than written
    NoKeyForBlockZero,        // no key opens sector 0
    NoKeyOpensSector,         // no key of the list opens `sector`, as A or as B
    TrailerUnreadable,        // `sector`'s trailer cannot be read: its bits are unknown
    TrailerBlockedOnCard,     // `sector`'s trailer on the card is blocked already
    KeyAUnknownOnCard,        // only key B opens `sector`: key A must be given to write it
    KeyBUnknownOnCard,        // key B of `sector` unknown: it must be given
    CardRefusedBlock,         // the card refused writing `block`
    FreezeNotConfirmed,       // `sector` would freeze and nobody said yes
    StoppedAsAsked,           // a writing stopped as asked
    CardSwapped,              // another card (`detail`) than the one confirmed (`expected`)
    ChangeNotConfirmed,       // a change to the card nobody confirmed: nothing written
    CloneStoppedBeforeBlock0, // a clone stopped as asked once the rest was written
    NdefTooLarge,          // an NDEF message of `count` bytes a card of kind `detail` cannot hold
    NdefSectorsNotFree,    // the sectors `detail` (a list) hold data or keys of their own
    LibnfcNotBuiltIn,      // `reader` is a libnfc device, and this build has no libnfc
    ReadersNone,           // no reader attached, said alone
    NoReaderNamedAlone,    // none whose name contains `part`, said alone
    StoppedNothingWritten, // stopped as asked before anything was written
    TargetNotLaid,         // no target card laid on `reader` within `seconds`
    Unexpected,            // a failure from outside the reader library, `detail` its own words
    CardNotWrittenFor,     // the writing stopped before the card for `detail`, said elsewhere
    KeyFileLine,           // line `count` of the key file `source` is no key: `detail` as shown
    // The writing.
    TrailerChangeForbidden, // `sector`'s bits let no known key write the `parts` that change
    DataBlockForbidden,     // `sector`'s bits let no known key write `block`; `may` say who may
    KeyNoLongerOpens,       // `key` opened `sector` when checked, and no longer does
    BlockingTrailer,        // `sector`'s trailer would block it: `access` says where
    BlockZeroNotWritten,    // the plan's block 0 has `blockZero` wrong for the card
    BlockZeroUnfitForCard,  // block 0 has `blockZero` wrong for a `card` card
    BlockZeroUnread,        // sector 0 opened, and no key of those may read block 0: not written
    DumpSectorsMissing,     // a `source` dump's `sectors` that a `card` card lacks
    DumpLargerThanCard,     // a `source` dump larger than a `card` card, no sectors chosen
    DumpBlockZeroUnfit,     // the dump's block 0 has `blockZero` wrong for a `card` card
    // Value blocks.
    NoSuchBlock,           // a `card` card has no `block`
    TrailerNotValue,       // `block` is `sector`'s trailer
    BlockZeroNotValue,     // block 0 is the maker's
    ValueOtherSector,      // `to` is not in `block`'s `sector`
    AmountOutOfRange,      // an amount of `number`, not 1 to 2147483647
    CardNotConfirmed,      // the card in the reader is not the one confirmed (`expected`)
    NoKeyOpensValueSector, // no key opens `sector`
    AccessUnreadable,      // `sector`'s access bits cannot be read
    ValueForbidden,        // `sector`'s bits let no key do `action` from `block` to `to`
    ValueOnlyOtherKey,     // only `key` may do `action` in `sector`, and no such key opens it
    CardRefusedRead,       // the card refused reading `block`
    NotValueBlock,         // `block` is no well-formed value block
    ValueResultOutOfRange, // `action` would leave `number`, out of the value's range
    CardRefusedValue,      // the card refused `action`; `block` is unchanged
    CardRefusedReadBack,   // the card refused reading `block` back: the result is unknown
    // A clone's source that does not fit the target; CloneRefused says one as its `reason`.
    CloneRefused,        // the clone refused for `reason`, nothing written
    CloneNoBlockZero,    // the source does not know block 0
    CloneSectorNotFree,  // a `source` source's `sector` holds data a `card` target lacks
    CloneUidLength,      // the source's UID is `uidLength` bytes, the target's `targetUidLength`
    CloneBlockZeroUnfit, // the source's block 0 has `blockZero` wrong for a `card` target
};

// The two keys of a sector, and the three parts of its trailer, as the sentences name them.
enum class KeyText { A, B };
enum class TrailerPartText { KeyA, Access, KeyB };

// Which keys the card's access bits let do a thing, and which of those the program knows.
struct KeysThatMay {
    bool a = false, b = false;
    bool aKnown = false, bKnown = false;
};

struct TrailerPartRight {
    TrailerPartText part = TrailerPartText::Access;
    KeysThatMay may{};
};

// What a value operation was asked to do, as its sentences say it.
enum class ValueActionText { Get, Set, Increment, Decrement, Copy };

// What a writing that stopped had done, said after why it stopped.
struct WritingSoFar {
    std::optional<int> unknownBlock{};         // being written when it stopped: content unknown
    std::optional<std::vector<int>> written{}; // the blocks written before, where it is said
};

// Why a libnfc device could not be opened, as far as its port tells.
enum class DeviceOpenProblem {
    Unknown,      // nothing known: the device is missing or does not answer
    NoSuchDevice, // the port is not there
    NoPermission, // the port may not be read and written by this user
    NoAnswer,     // the port opened, and nothing libnfc knows answered on it
};

struct ReaderTextParams {
    std::string reader{};
    std::vector<std::string> readers{};
    std::string part{};     // a part of a reader's name the user gave
    std::string code{};     // a PC/SC or libnfc error code, as printed
    std::string detail{};   // what the text takes verbatim (libnfc's words, an ATR, a UID)
    std::string expected{}; // what was expected in its place (a UID)
    Step step = Step::None;
    std::optional<int> seconds{};
    int count = 0;
    int block = 0;
    int sector = 0;
    std::string card{};   // a card's kind, "Mini", "1K", "4K"
    std::string source{}; // the kind of card a dump or a clone's source is of
    std::vector<int> sectors{};
    KeyText key = KeyText::A;
    KeysThatMay may{};                     // for a data block
    std::vector<TrailerPartRight> parts{}; // for the trailer parts that change
    AccessTextParams access{};             // the flaws of a blocking trailer
    std::optional<BlockZeroProblem> blockZero{};
    ValueActionText action = ValueActionText::Get;
    int to = 0;                // the block a value goes to
    bool keyBReadable = false; // the sector's key B is readable, so no key to authenticate with
    std::int64_t number = 0;   // an amount or a value
    int uidLength = 0, targetUidLength = 0;
    std::optional<ReaderText> reason{}; // the code CloneRefused says, with these parameters
    WritingSoFar writing{};             // said after any code's sentence, where it is set
    DeviceOpenProblem openProblem = DeviceOpenProblem::Unknown;
};

std::string Sentence(ReaderText text, const ReaderTextParams& params);
// "A密码", "控制字", "B密码".
std::string TrailerPartName(TrailerPartText part);
// "读块", "验证密码", …; empty for None.
std::string StepText(Step step);

} // namespace vessaro::texts
