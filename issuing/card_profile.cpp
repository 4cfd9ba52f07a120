// SPDX-License-Identifier: GPL-3.0-or-later
#include "issuing/card_profile.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <toml++/toml.h>

#include "cards/display_text.h"
#include "cards/dump.h"
#include "cards/dump_file.h"
#include "cards/mad.h"
#include "cards/ndef.h"
#include "cards/sector_report.h"
#include "cards/value_block.h"
#include "issuing/ciphers.h"
#include "os/path.h"
#include "os/private_file.h"
#include "reader/keys.h"
#include "rules/access_tables.h"
#include "rules/access_text.h"
#include "rules/card_safety.h"
#include "rules/hex.h"
#include "rules/presets.h"
#include "texts/file_texts.h"

namespace vessaro::issuing {
namespace {

constexpr std::size_t kMaxSystemBytes = 20;
constexpr int kMaxSerialBytes = 8;
constexpr std::size_t kMaxMasterFileBytes = 4096;
constexpr std::size_t kMaxLanguage = 63; // six bits of a Text record's status byte

using texts::ProfileText;
using texts::ProfileTextParams;

// Thrown inside the parser and caught at its door.
struct Refusal {
    ProfileError error;
};

texts::ProfileValueType TypeOf(toml::node_type type) {
    switch (type) {
    case toml::node_type::table:
        return texts::ProfileValueType::Table;
    case toml::node_type::array:
        return texts::ProfileValueType::Array;
    case toml::node_type::string:
        return texts::ProfileValueType::String;
    case toml::node_type::integer:
        return texts::ProfileValueType::Integer;
    case toml::node_type::floating_point:
        return texts::ProfileValueType::Float;
    case toml::node_type::boolean:
        return texts::ProfileValueType::Boolean;
    case toml::node_type::date:
    case toml::node_type::time:
    case toml::node_type::date_time:
        return texts::ProfileValueType::DateTime;
    case toml::node_type::none:
        break;
    }
    return texts::ProfileValueType::None;
}

std::string Sha256Text(std::string_view bytes) {
    return cards::HexText(Sha256(bytes));
}

std::string KindsText(const std::set<cards::CardKind>& kinds) {
    std::string text;
    for (cards::CardKind kind : kinds)
        text += (text.empty() ? "" : "、") + std::string(cards::CardName(kind));
    return text;
}

// Reads one profile file's tables, refusing with the file and line whatever is not as expected.
class ProfileParser {
public:
    // Keeps the name twice: file_ as given, for finding other files, and shown_ escaped, for
    // messages.
    ProfileParser(const std::string& file) : file_(file), shown_(cards::EscapedName(file)) {}

    Profile Parse(std::string_view content) {
        RefuseDeepNesting(content);
        toml::table root;
        try {
            root = toml::parse(content, file_);
        } catch (const toml::parse_error& error) {
            Refuse(ProfileError::Kind::Invalid, ProfileText::TomlSyntax,
                   {.line = static_cast<int>(error.source().begin.line),
                    .column = static_cast<int>(error.source().begin.column),
                    .detail = std::string(error.description())});
        }
        Profile profile;
        profile.file = file_;
        profile.sha256 = Sha256Text(content);
        OnlyKeys(root,
                 {"name", "card", "keys", "log", "derive", "sector", "serial", "mad", "ndef"});
        profile.name = os::Utf8FromPath(os::PathFromUtf8(file_).stem());
        if (const toml::node* name = root.get("name"))
            profile.name = String(*name, "name");
        profile.kinds = Kinds(root.get("card"));
        if (const toml::node* keys = root.get("keys"))
            profile.keys = KeyFile(*keys);
        if (const toml::node* log = root.get("log")) {
            const std::string name = String(*log, "log");
            if (name.empty())
                Invalid(*log, ProfileText::LogNameEmpty);
            profile.log = Beside(name);
        }
        if (const toml::node* derive = root.get("derive"))
            profile.derive = Derive(Table(*derive, "derive"));
        minSectors_ = cards::kMaxSectors;
        for (cards::CardKind kind : profile.kinds)
            minSectors_ = std::min(minSectors_, cards::SectorCount(kind));
        kinds_ = KindsText(profile.kinds);
        fourK_ = profile.kinds.contains(cards::CardKind::FourK);
        // The directory and the message first: the sectors they write are theirs alone.
        if (const toml::node* mad = root.get("mad"))
            profile.mad = Mad(Table(*mad, "mad"), profile.derive.has_value());
        if (const toml::node* ndef = root.get("ndef"))
            profile.ndef = Ndef(Table(*ndef, "ndef"), profile);
        if (const toml::node* sectors = root.get("sector"))
            profile.sectors = Sectors(*sectors, profile.derive.has_value());
        if (const toml::node* serial = root.get("serial"))
            profile.serial = Serial(Table(*serial, "serial"));
        if (profile.sectors.empty() && !profile.mad)
            Refuse(ProfileError::Kind::Invalid, ProfileText::NothingToWrite, {});
        return profile;
    }

private:
    // The TOML parser recurses once a level of a dotted key, a table or an array: a key of
    // tens of thousands of parts would overflow the stack. No profile needs more than a few.
    void RefuseDeepNesting(std::string_view content) const {
        constexpr int kMaxDepth = 32;
        std::size_t line = 1;
        int depth = 0, dots = 0;
        char quote = 0;
        for (std::size_t i = 0; i < content.size(); ++i) {
            const char c = content[i];
            if (c == '\n') {
                ++line;
                dots = 0;
            }
            if (quote) {
                if (c == '\\' && quote == '"')
                    ++i;
                else if (c == quote)
                    quote = 0;
                continue;
            }
            if (c == '#') {
                while (i + 1 < content.size() && content[i + 1] != '\n')
                    ++i;
                continue;
            }
            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '[' || c == '{')
                ++depth;
            else if (c == ']' || c == '}')
                --depth;
            else if (c == '.' && (i == 0 || !(content[i - 1] >= '0' && content[i - 1] <= '9')))
                ++dots;
            if (depth > kMaxDepth || dots > kMaxDepth)
                Refuse(ProfileError::Kind::Invalid, ProfileText::NestedTooDeep,
                       {.line = static_cast<int>(line), .count = kMaxDepth});
        }
    }

    static int LineOf(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

    // Refused with the profile's name; `params.line` the line to blame, 0 for none.
    [[noreturn]] void Refuse(ProfileError::Kind kind, ProfileText text,
                             ProfileTextParams params) const {
        params.file = shown_;
        throw Refusal{ProfileError::Of(kind, text, std::move(params))};
    }

    [[noreturn]] void Invalid(const toml::node& node, ProfileText text,
                              ProfileTextParams params = {}) const {
        params.line = LineOf(node);
        Refuse(ProfileError::Kind::Invalid, text, std::move(params));
    }

    void OnlyKeys(const toml::table& table, std::initializer_list<std::string_view> allowed) const {
        for (auto&& [key, value] : table) {
            if (std::find(allowed.begin(), allowed.end(), key.str()) != allowed.end())
                continue;
            std::string names;
            for (std::string_view name : allowed)
                names += (names.empty() ? "" : "、") + std::string(name);
            Refuse(ProfileError::Kind::Invalid, ProfileText::UnknownKey,
                   {.line = static_cast<int>(key.source().begin.line),
                    .given = cards::Quoted(std::string(key.str())),
                    .allowed = names});
        }
    }

    void Expect(const toml::node& node, toml::node_type type, std::string_view what) const {
        if (node.type() != type)
            Invalid(node, ProfileText::WrongType,
                    {.what = std::string(what),
                     .expected = TypeOf(type),
                     .found = TypeOf(node.type())});
    }

    std::string String(const toml::node& node, std::string_view what) const {
        Expect(node, toml::node_type::string, what);
        return node.as_string()->get();
    }

    std::int64_t Integer(const toml::node& node, std::string_view what, std::int64_t low,
                         std::int64_t high) const {
        Expect(node, toml::node_type::integer, what);
        const std::int64_t value = node.as_integer()->get();
        if (value < low || value > high)
            Invalid(node, ProfileText::OutOfRange,
                    {.what = std::string(what), .low = low, .high = high, .value = value});
        return value;
    }

    // The reference points into the tree that Parse holds, so it must not be kept beyond that
    // call.
    const toml::table& Table(const toml::node& node, std::string_view what) const {
        Expect(node, toml::node_type::table, what);
        return *node.as_table();
    }

    const toml::node& Required(const toml::table& table, std::string_view key,
                               std::string_view where) const {
        if (const toml::node* node = table.get(key))
            return *node;
        Invalid(table, ProfileText::Missing,
                {.what = std::string(key), .section = std::string(where)});
    }

    std::string Beside(const std::string& name) const {
        const std::filesystem::path path = os::PathFromUtf8(name);
        if (path.is_absolute())
            return name;
        return os::Utf8FromPath(os::PathFromUtf8(file_).parent_path() / path);
    }

    std::set<cards::CardKind> Kinds(const toml::node* node) const {
        if (!node)
            return {cards::CardKind::Mini, cards::CardKind::OneK, cards::CardKind::FourK};
        Expect(*node, toml::node_type::array, "card");
        std::set<cards::CardKind> kinds;
        for (const toml::node& item : *node->as_array()) {
            const std::string name = String(item, "card 的每一项");
            if (name == "mini")
                kinds.insert(cards::CardKind::Mini);
            else if (name == "1k")
                kinds.insert(cards::CardKind::OneK);
            else if (name == "4k")
                kinds.insert(cards::CardKind::FourK);
            else
                Invalid(item, ProfileText::UnknownCardKind, {.given = cards::Quoted(name)});
        }
        if (kinds.empty())
            Invalid(*node, ProfileText::NoCardKind);
        return kinds;
    }

    std::vector<reader::Key> KeyFile(const toml::node& node) const {
        const std::string path = Beside(String(node, "keys"));
        const cards::FileContent content = cards::ReadSmallFile(path, reader::kKeyFile);
        if (const auto* failure = std::get_if<cards::FileError>(&content))
            Refuse(
                failure->failure == cards::FileFailure::CannotOpen ? ProfileError::Kind::Unreadable
                                                                   : ProfileError::Kind::Invalid,
                ProfileText::KeyFileUnreadable,
                {.line = LineOf(node), .detail = texts::Sentence(failure->text, failure->params)});
        auto parsed = reader::ParseKeyFile(std::get<std::string>(content), path);
        if (const auto* error = std::get_if<reader::KeyFileError>(&parsed))
            Refuse(ProfileError::Kind::Invalid, ProfileText::KeyFileInvalid,
                   {.detail = error->message});
        return std::get<std::vector<reader::Key>>(std::move(parsed));
    }

    Derivation Derive(const toml::table& table) const {
        OnlyKeys(table, {"master", "system"});
        Derivation derive;
        const toml::node& master = Required(table, "master", "[derive]");
        derive.master = MasterKey(master, Beside(String(master, "master")));
        if (const toml::node* system = table.get("system")) {
            const auto bytes = ParseHex(String(*system, "system"), {0, kMaxSystemBytes});
            if (!bytes || bytes->size() > kMaxSystemBytes)
                Invalid(*system, ProfileText::BadSystem,
                        {.given = cards::Quoted(system->as_string()->get())});
            derive.system = *bytes;
        }
        return derive;
    }

    // A master key is refused where others could read or replace it, as ssh refuses such a
    // private key: a key anyone may read is no secret, and one anyone may write is not ours.
    AesKey MasterKey(const toml::node& node, const std::string& path) const {
        const ProfileTextParams where{.line = LineOf(node), .path = cards::EscapedName(path)};
        os::PrivateFile file = os::ReadPrivateFile(path, kMaxMasterFileBytes + 1);
        const auto unreadable = [&](ProfileText text) {
            ProfileTextParams params = where;
            params.error = file.error;
            Refuse(ProfileError::Kind::Unreadable, text, std::move(params));
        };
        if (!file.opened)
            unreadable(ProfileText::MasterCannotOpen);
        if (!file.regular)
            Invalid(node, ProfileText::MasterNotRegular, where);
        if (file.others == os::OthersAccess::Yes)
            Invalid(node, ProfileText::MasterTooOpen, where);
        if (file.others == os::OthersAccess::Unknown)
            Invalid(node, ProfileText::MasterAccessUnknown, where);
        if (file.error != 0)
            unreadable(ProfileText::MasterCannotRead);
        // As in key files: blanks anywhere, and '#' comments to the end of a line.
        std::string digits;
        bool comment = false;
        for (char c : file.content) {
            if (c == '\n')
                comment = false;
            else if (c == '#')
                comment = true;
            else if (!comment && c != ' ' && c != '\t' && c != '\r')
                digits += c;
        }
        const auto bytes = ParseHex(digits, HexBytes::Exactly(AesKey{}.size()));
        if (!bytes || bytes->size() != AesKey{}.size())
            Invalid(node, ProfileText::MasterNotKey, where);
        AesKey key{};
        std::copy(bytes->begin(), bytes->end(), key.begin());
        return key;
    }

    std::vector<ProfileSector> Sectors(const toml::node& node, bool derivable) const {
        if (node.type() == toml::node_type::table)
            Invalid(node, ProfileText::SectorNotArray);
        Expect(node, toml::node_type::array, "sector");
        std::vector<ProfileSector> sectors;
        std::set<int> numbers;
        for (const toml::node& item : *node.as_array()) {
            ProfileSector sector = Sector(Table(item, "[[sector]]"), derivable);
            if (!numbers.insert(sector.number).second)
                Invalid(item, ProfileText::SectorRepeated, {.sector = sector.number});
            sectors.push_back(std::move(sector));
        }
        return sectors;
    }

    int SectorNumber(const toml::node& node, std::string_view what) const {
        const int number = static_cast<int>(Integer(node, what, 0, cards::kMaxSectors - 1));
        if (number >= minSectors_)
            Invalid(node, ProfileText::SectorNotOnAll,
                    {.given = std::to_string(number), .kinds = kinds_});
        return number;
    }

    int BlockIndex(const toml::node& node, int sector, std::int64_t index) const {
        const int trailerIndex = cards::BlocksInSector(sector) - 1;
        if (index < 0 || index > trailerIndex)
            Invalid(node, ProfileText::BlockIndexRange,
                    {.value = index, .sector = sector, .count = trailerIndex});
        if (index == trailerIndex)
            Invalid(node, ProfileText::BlockIsTrailer,
                    {.sector = sector, .block = static_cast<int>(index)});
        if (sector == 0 && index == 0)
            Invalid(node, ProfileText::BlockZeroNotWritable);
        return static_cast<int>(index);
    }

    // A sector that is no application's: sector 0 and a 4K's sector 16 hold the directory.
    int ApplicationSector(const toml::node& node, int number) const {
        if (number == 0)
            Invalid(node, ProfileText::SectorZeroIsMad);
        if (number == cards::kMad2Sector && fourK_)
            Invalid(node, ProfileText::SectorSixteenIsMad2);
        return number;
    }

    ProfileMad Mad(const toml::table& table, bool derivable) {
        OnlyKeys(table, {"applications", "key_b"});
        ProfileMad mad;
        mad.line = static_cast<int>(table.source().begin.line);
        for (auto&& [key, value] :
             Table(Required(table, "applications", "[mad]"), "applications")) {
            const std::string index(key.str());
            const bool digits = !index.empty() && index.size() <= 2 &&
                                std::all_of(index.begin(), index.end(),
                                            [](char c) { return c >= '0' && c <= '9'; });
            if (!digits)
                Invalid(value, ProfileText::ApplicationKeyNotSector,
                        {.given = cards::Quoted(index)});
            const int number = std::stoi(index);
            if (number >= minSectors_)
                Invalid(value, ProfileText::SectorNotOnAll, {.given = index, .kinds = kinds_});
            const std::string aid = String(value, "applications 的每一项");
            const auto bytes = ParseHex(aid, HexBytes::Exactly(2));
            if (!bytes || bytes->size() != 2)
                Invalid(value, ProfileText::BadAid, {.given = cards::Quoted(aid)});
            mad.applications[ApplicationSector(value, number)] =
                static_cast<std::uint16_t>((*bytes)[0] << 8 | (*bytes)[1]);
        }
        mad.keyB = SectorKey(Required(table, "key_b", "[mad]"), "key_b", derivable);
        written_[0] = "[mad]";
        if (fourK_)
            written_[cards::kMad2Sector] = "[mad]";
        return mad;
    }

    ProfileNdef Ndef(const toml::table& table, const Profile& profile) {
        OnlyKeys(table, {"uri", "text", "language", "sectors", "key_b"});
        ProfileNdef ndef;
        ndef.line = static_cast<int>(table.source().begin.line);
        if (const toml::node* uri = table.get("uri")) {
            ndef.uri = String(*uri, "uri");
            if (ndef.uri->empty())
                Invalid(*uri, ProfileText::UriEmpty);
        }
        if (const toml::node* text = table.get("text"))
            ndef.text = String(*text, "text");
        if (!ndef.uri && !ndef.text)
            Invalid(table, ProfileText::NdefEmpty);
        if (const toml::node* language = table.get("language")) {
            ndef.language = String(*language, "language");
            const bool code = !ndef.language.empty() && ndef.language.size() <= kMaxLanguage &&
                              std::all_of(ndef.language.begin(), ndef.language.end(), [](char c) {
                                  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                         (c >= '0' && c <= '9') || c == '-';
                              });
            if (!code)
                Invalid(*language, ProfileText::BadLanguage,
                        {.given = cards::Quoted(ndef.language)});
        }
        // Phones find the message through the directory, so its sectors are the MAD's E103 ones.
        if (!profile.mad)
            Invalid(table, ProfileText::NdefWithoutMad);
        const auto isNdef = [&](int number) {
            const auto found = profile.mad->applications.find(number);
            return found != profile.mad->applications.end() && found->second == cards::kNdefAid;
        };
        if (const toml::node* sectors = table.get("sectors")) {
            Expect(*sectors, toml::node_type::array, "sectors");
            for (const toml::node& item : *sectors->as_array()) {
                const int number = ApplicationSector(item, SectorNumber(item, "sectors 的每一项"));
                if (!ndef.sectors.empty() && number <= ndef.sectors.back())
                    Invalid(item, ProfileText::NdefSectorsOrder);
                if (!isNdef(number))
                    Invalid(item, ProfileText::NdefSectorNotE103, {.sector = number});
                ndef.sectors.push_back(number);
            }
            if (ndef.sectors.empty())
                Invalid(*sectors, ProfileText::NdefSectorsEmpty);
        } else {
            for (const auto& [number, aid] : profile.mad->applications)
                if (aid == cards::kNdefAid)
                    ndef.sectors.push_back(number);
            if (ndef.sectors.empty())
                Invalid(table, ProfileText::NoE103Sector);
        }
        ndef.keyB =
            SectorKey(Required(table, "key_b", "[ndef]"), "key_b", profile.derive.has_value());
        const std::vector<std::uint8_t> tlv = cards::EncodeNdefTlv(NdefRecords(ndef));
        if (!cards::NdefBlocks(tlv, ndef.sectors)) {
            std::size_t room = 0;
            for (int number : ndef.sectors)
                room +=
                    static_cast<std::size_t>(cards::BlocksInSector(number) - 1) * cards::kBlockSize;
            Invalid(table, ProfileText::NdefTooLarge,
                    {.count = static_cast<int>(tlv.size()), .size = room, .sectors = ndef.sectors});
        }
        for (int number : ndef.sectors)
            written_[number] = "[ndef]";
        return ndef;
    }

    // A sector the directory or the message writes takes nothing else.
    void NotWrittenElsewhere(const toml::node& node, int number) const {
        if (const auto found = written_.find(number); found != written_.end())
            Invalid(node, ProfileText::SectorWrittenElsewhere,
                    {.section = found->second, .sector = number});
    }

    ProfileSector Sector(const toml::table& table, bool derivable) const {
        OnlyKeys(table, {"number", "access", "preset", "key_a", "key_b", "blocks"});
        ProfileSector sector;
        sector.line = static_cast<int>(table.source().begin.line);
        const toml::node& number = Required(table, "number", "[[sector]]");
        sector.number = SectorNumber(number, "number");
        NotWrittenElsewhere(number, sector.number);
        sector.access = Access(table, sector.number);
        // A refusal of the access bits names the line that gives them.
        for (const char* key : {"access", "preset"})
            if (const toml::node* given = table.get(key))
                sector.line = static_cast<int>(given->source().begin.line);
        sector.keyA = SectorKey(Required(table, "key_a", "[[sector]]"), "key_a", derivable);
        sector.keyB = SectorKey(Required(table, "key_b", "[[sector]]"), "key_b", derivable);
        if (const toml::node* blocks = table.get("blocks")) {
            for (auto&& [key, value] : Table(*blocks, "blocks")) {
                const std::string index(key.str());
                const bool digits = !index.empty() && index.size() <= 2 &&
                                    std::all_of(index.begin(), index.end(),
                                                [](char c) { return c >= '0' && c <= '9'; });
                if (!digits)
                    Invalid(value, ProfileText::BlocksKeyNotIndex, {.given = cards::Quoted(index)});
                const int at = BlockIndex(value, sector.number, std::stoi(index));
                if (sector.blocks.contains(at))
                    Invalid(value, ProfileText::BlockRepeated,
                            {.given = cards::Quoted(index), .block = at});
                sector.blocks[at] = BlockContent(value, cards::FirstBlock(sector.number) + at);
            }
        }
        RefuseBlocking(sector);
        return sector;
    }

    std::array<std::uint8_t, 4> Access(const toml::table& table, int number) const {
        const toml::node* access = table.get("access");
        const toml::node* preset = table.get("preset");
        if (access && preset)
            Invalid(*preset, ProfileText::AccessAndPreset, {.sector = number});
        if (!access && !preset)
            Invalid(table, ProfileText::AccessMissing, {.sector = number});
        std::string text;
        if (preset) {
            const std::string name = String(*preset, "preset");
            const Preset* found = FindPreset(name);
            if (!found)
                Invalid(*preset, ProfileText::UnknownPreset, {.given = cards::Quoted(name)});
            text = PresetAccessText(*found);
        } else {
            text = String(*access, "access");
        }
        const auto bytes = ParseHex(text, HexBytes::Exactly(4));
        if (!bytes || bytes->size() != 4)
            Invalid(access ? *access : *preset, ProfileText::BadAccess,
                    {.given = cards::Quoted(text)});
        std::array<std::uint8_t, 4> result{};
        std::copy(bytes->begin(), bytes->end(), result.begin());
        return result;
    }

    ProfileKey SectorKey(const toml::node& node, std::string_view what, bool derivable) const {
        const std::string text = String(node, what);
        if (text == "derive") {
            if (!derivable)
                Invalid(node, ProfileText::DeriveWithout, {.what = std::string(what)});
            return {};
        }
        const auto bytes = ParseHex(text, HexBytes::Exactly(6));
        if (!bytes || bytes->size() != 6)
            Invalid(node, ProfileText::BadKey,
                    {.what = std::string(what), .given = cards::Quoted(text)});
        reader::Key key{};
        std::copy(bytes->begin(), bytes->end(), key.begin());
        return {key};
    }

    reader::Block BlockContent(const toml::node& node, int cardBlock) const {
        reader::Block block{};
        if (node.type() == toml::node_type::string) {
            const auto bytes = ParseHex(node.as_string()->get(), HexBytes::Exactly(block.size()));
            if (!bytes || bytes->size() != block.size())
                Invalid(node, ProfileText::BadBlockHex,
                        {.given = cards::Quoted(node.as_string()->get())});
            std::copy(bytes->begin(), bytes->end(), block.begin());
            return block;
        }
        if (node.type() != toml::node_type::table)
            Invalid(node, ProfileText::BadBlockType, {.found = TypeOf(node.type())});
        const toml::table& table = *node.as_table();
        OnlyKeys(table, {"value", "address"});
        const auto value = static_cast<std::int32_t>(
            Integer(Required(table, "value", "数值块"), "value", INT32_MIN, INT32_MAX));
        std::int64_t address = cardBlock;
        if (const toml::node* given = table.get("address"))
            address = Integer(*given, "address", 0, 255);
        return cards::EncodeValueBlock({value, static_cast<std::uint8_t>(address)});
    }

    // The card-safety check every trailer write asks, here asked of the profile before any card.
    void RefuseBlocking(const ProfileSector& sector) const {
        const cards::TrailerReport report =
            cards::ReportTrailer(cards::Trailer(std::nullopt, sector.access, std::nullopt), false);
        if (const cards::Finding* blocked =
                cards::FirstFinding(report.findings, cards::FindingCode::Blocked))
            Refuse(ProfileError::Kind::Blocking, ProfileText::Blocking,
                   {.line = sector.line, .detail = blocked->message, .sector = sector.number});
    }

    SerialNumber Serial(const toml::table& table) const {
        OnlyKeys(table, {"sector", "block", "start", "bytes"});
        SerialNumber serial;
        const toml::node& sector = Required(table, "sector", "[serial]");
        serial.sector = SectorNumber(sector, "sector");
        NotWrittenElsewhere(sector, serial.sector);
        const toml::node& block = Required(table, "block", "[serial]");
        serial.block = BlockIndex(block, serial.sector, Integer(block, "block", 0, 15));
        if (const toml::node* bytes = table.get("bytes"))
            serial.bytes = static_cast<int>(Integer(*bytes, "bytes", 1, kMaxSerialBytes));
        const toml::node& start = Required(table, "start", "[serial]");
        serial.start = static_cast<std::uint64_t>(Integer(start, "start", 0, INT64_MAX));
        if (serial.bytes < kMaxSerialBytes && serial.start >> (8 * serial.bytes) != 0)
            Invalid(start, ProfileText::SerialTooLarge, {.count = serial.bytes});
        return serial;
    }

    std::string file_, shown_;
    int minSectors_ = cards::kMaxSectors;
    std::string kinds_;
    bool fourK_ = false;
    std::map<int, std::string> written_; // sectors [mad] and [ndef] write, and which of them
};

} // namespace

std::variant<Profile, ProfileError> ParseProfile(std::string_view content,
                                                 const std::string& file) {
    try {
        return ProfileParser(file).Parse(content);
    } catch (const Refusal& refusal) {
        return refusal.error;
    } catch (const LibraryMissing& missing) {
        return ProfileError::Of(ProfileError::Kind::Unavailable, ProfileText::Unavailable,
                                {.detail = missing.what()});
    }
}

std::variant<Profile, ProfileError> LoadProfile(const std::string& file) {
    static const cards::SmallFile kProfileFile{1024 * 1024, texts::FileKind::Profile, true};
    const cards::FileContent content = cards::ReadSmallFile(file, kProfileFile);
    if (const auto* failure = std::get_if<cards::FileError>(&content))
        return ProfileError::Of(failure->failure == cards::FileFailure::CannotOpen
                                    ? ProfileError::Kind::Unreadable
                                    : ProfileError::Kind::Invalid,
                                texts::ProfileText::Unreadable,
                                {.detail = texts::Sentence(failure->text, failure->params)});
    return ParseProfile(std::get<std::string>(content), file);
}

std::vector<std::string> SectorNotes(const ProfileSector& sector) {
    const std::string digits = cards::HexText(sector.access);
    // Widening character by character is right here because hex digits are plain ASCII.
    const std::u16string wide(digits.begin(), digits.end());
    return ConfigurationNotes(InterpretAccessText(wide));
}

std::vector<FrozenSector> FrozenSectors(const Profile& profile) {
    std::vector<FrozenSector> frozen;
    for (const ProfileSector& sector : profile.sectors) {
        const std::string digits = cards::HexText(sector.access);
        const std::string note =
            FrozenNote(InterpretAccessText(std::u16string(digits.begin(), digits.end())));
        // An empty note means the sector doesn't freeze, and it is left out. The result keeps the
        // profile's order.
        if (!note.empty())
            frozen.push_back({sector.number, note});
    }
    return frozen;
}

reader::Key KeyFor(const Profile& profile, const ProfileKey& key, int sector, reader::KeyKind kind,
                   std::span<const std::uint8_t> uid) {
    if (key.fixed)
        return *key.fixed;
    return DeriveSectorKey(profile.derive->master, uid, sector, kind, profile.derive->system);
}

reader::Key KeyFor(const Profile& profile, const ProfileSector& sector, reader::KeyKind kind,
                   std::span<const std::uint8_t> uid) {
    return KeyFor(profile, kind == reader::KeyKind::A ? sector.keyA : sector.keyB, sector.number,
                  kind, uid);
}

std::vector<reader::Key> CardKeys(const Profile& profile, std::span<const std::uint8_t> uid) {
    reader::KeyList keys;
    for (const ProfileSector& sector : profile.sectors) {
        keys.Add(KeyFor(profile, sector, reader::KeyKind::A, uid));
        keys.Add(KeyFor(profile, sector, reader::KeyKind::B, uid));
    }
    if (profile.mad) {
        keys.Add(cards::kMadKeyA);
        keys.Add(KeyFor(profile, profile.mad->keyB, 0, reader::KeyKind::B, uid));
    }
    if (profile.ndef) {
        keys.Add(cards::kNdefKeyA);
        for (int sector : profile.ndef->sectors)
            keys.Add(KeyFor(profile, profile.ndef->keyB, sector, reader::KeyKind::B, uid));
    }
    return keys.Keys();
}

std::vector<cards::NdefRecordInput> NdefRecords(const ProfileNdef& ndef) {
    std::vector<cards::NdefRecordInput> records;
    if (ndef.uri)
        records.push_back({cards::NdefRecordInput::Kind::Uri, *ndef.uri, ndef.language});
    if (ndef.text)
        records.push_back({cards::NdefRecordInput::Kind::Text, *ndef.text, ndef.language});
    return records;
}

// Needs profile.serial to be set. It starts from the data the profile gives for the same block, or
// from zeros, so the bytes after the number keep their content.
reader::Block SerialBlock(const Profile& profile, std::uint64_t serial) {
    reader::Block block{};
    const SerialNumber& where = *profile.serial;
    for (const ProfileSector& sector : profile.sectors) {
        if (sector.number != where.sector)
            continue;
        if (const auto given = sector.blocks.find(where.block); given != sector.blocks.end())
            block = given->second;
    }
    // Writes the number highest byte first into the block's first bytes: 258 in 4 bytes gives 00
    // 00 01 02. Bits beyond the width are dropped here, which is why IssueCard checks the range
    // beforehand.
    for (int i = 0; i < where.bytes; ++i)
        block[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(serial >> (8 * (where.bytes - 1 - i)));
    return block;
}

} // namespace vessaro::issuing
