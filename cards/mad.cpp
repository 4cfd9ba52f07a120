// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/mad.h"

#include <algorithm>

#include "cards/dump.h"

namespace vessaro::cards {
namespace {

constexpr std::size_t kGpbByte = 9;

struct ClusterName {
    std::uint8_t cluster;
    std::string_view label, name;
};

// Function clusters as the directory's application note publishes them; a short table of
// those met on access, transport and payment cards.
constexpr ClusterName kClusters[] = {
    {0x08, "航空", "airlines"},
    {0x09, "轮渡交通", "ferry traffic"},
    {0x10, "铁路服务", "railway services"},
    {0x12, "交通", "transport"},
    {0x14, "安防方案", "security solutions"},
    {0x18, "城市交通", "city traffic"},
    {0x20, "公交服务", "bus services"},
    {0x21, "多方式联运", "multi modal transit"},
    {0x28, "出租车", "taxi"},
    {0x30, "道路收费", "road toll"},
    {0x31, "通用交通", "generic transport"},
    {0x38, "企业服务", "company services"},
    {0x40, "城市卡服务", "city card services"},
    {0x47, "门禁与安防", "access control & security"},
    {0x48, "门禁与安防", "access control & security"},
    {0x50, "滑雪票务", "ski ticketing"},
    {0x58, "校园服务", "academic services"},
    {0x60, "餐饮", "food"},
    {0x68, "非食品零售", "non-food trade"},
    {0x70, "酒店", "hotel"},
    {0x71, "会员积分", "loyalty"},
    {0x75, "机场服务", "airport services"},
    {0x78, "租车", "car rental"},
    {0x80, "行政服务", "administration services"},
    {0x88, "电子钱包", "electronic purse"},
    {0x97, "计量", "metering"},
    {0x98, "电话", "telephone"},
    {0xA0, "医疗服务", "health services"},
    {0xB8, "银行", "banking"},
    {0xC0, "娱乐与体育", "entertainment & sports"},
    {0xC8, "停车", "car parking"},
    {0xD0, "燃油", "fuel, gasoline"},
    {0xE1, "NFC Forum", "NFC Forum"},
};

struct AdminName {
    std::string_view label, name;
};
constexpr AdminName kAdminCodes[] = {
    {"空闲", "free"},
    {"损坏", "defect"},
    {"保留", "reserved"},
    {"附加目录信息", "additional directory info"},
    {"持卡人信息", "card holder information"},
    {"不适用", "not applicable"},
};

const ClusterName* ClusterOf(std::uint16_t aid) {
    const auto cluster = static_cast<std::uint8_t>(aid >> 8);
    for (const ClusterName& entry : kClusters) {
        if (entry.cluster == cluster)
            return &entry;
    }
    return nullptr;
}

// The bytes of `blocks`, all of them, or nullopt where one is unknown.
std::vector<std::optional<std::uint8_t>> BytesOf(const Dump& dump, std::span<const int> blocks) {
    std::vector<std::optional<std::uint8_t>> bytes;
    bytes.reserve(blocks.size() * kBlockSize);
    for (int block : blocks) {
        const auto data = dump.Block(block);
        const auto known = dump.KnownFlags(block);
        for (std::size_t i = 0; i < kBlockSize; ++i)
            bytes.push_back(known[i] ? std::optional(data[i]) : std::nullopt);
    }
    return bytes;
}

bool AllKnown(std::span<const std::optional<std::uint8_t>> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](const auto& b) { return b.has_value(); });
}

// A directory's blocks that hold nothing: all 00 or all FF, as a card fresh from the factory.
bool Empty(std::span<const std::optional<std::uint8_t>> bytes) {
    for (const std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
        if (std::all_of(bytes.begin(), bytes.end(), [&](const auto& b) { return b == fill; }))
            return true;
    }
    return false;
}

MadDirectory ReadDirectory(std::span<const std::optional<std::uint8_t>> bytes, int sector,
                           int firstListed, int sectorsListed) {
    MadDirectory directory;
    directory.sector = sector;
    directory.crc = bytes[0];
    directory.info = bytes[1];
    if (directory.info && (*directory.info & 0x3F) != 0)
        directory.publisherSector = *directory.info & 0x3F;
    for (int i = 0; i < sectorsListed; ++i) {
        const auto low = bytes[2 + 2 * static_cast<std::size_t>(i)];
        const auto high = bytes[3 + 2 * static_cast<std::size_t>(i)];
        MadEntry entry{firstListed + i, std::nullopt};
        if (low && high)
            entry.aid = static_cast<std::uint16_t>(*high << 8 | *low);
        directory.entries.push_back(entry);
    }
    const std::size_t covered = 2 + 2 * static_cast<std::size_t>(sectorsListed);
    const auto checked = bytes.subspan(1, covered - 1);
    if (!AllKnown(bytes.first(covered))) {
        directory.state = DirectoryState::Unknown;
        return directory;
    }
    std::vector<std::uint8_t> plain;
    for (const auto& byte : checked)
        plain.push_back(*byte);
    directory.expectedCrc = MadCrc(plain);
    directory.state = *directory.expectedCrc == *directory.crc ? DirectoryState::Valid
                                                               : DirectoryState::CrcMismatch;
    return directory;
}

std::string HexByte(std::uint8_t byte) {
    return HexText(std::span(&byte, 1));
}

std::string DirectoryName(const MadDirectory& directory) {
    return directory.sector == 0 ? "MAD1（扇区 0）" : "MAD2（扇区 16）";
}

void AddFinding(Mad& mad, Level level, FindingCode code, int sector, std::string message) {
    mad.findings.push_back({level, code, sector, std::move(message)});
}

void CheckDirectory(Mad& mad, const MadDirectory& directory, CardKind card) {
    if (directory.state == DirectoryState::CrcMismatch)
        AddFinding(mad, Level::Warning, FindingCode::MadCrc, directory.sector,
                   DirectoryName(directory) + "的 CRC 为 " + HexByte(*directory.crc) + "，应为 " +
                       HexByte(*directory.expectedCrc) + "：校验 CRC 的读卡器会忽略这个目录。");
    if (!directory.publisherSector)
        return;
    const int pointer = *directory.publisherSector;
    const std::string said =
        DirectoryName(directory) + "的信息字节指向发卡方扇区 " + std::to_string(pointer);
    if (pointer >= SectorCount(card))
        AddFinding(mad, Level::Warning, FindingCode::MadPointer, directory.sector,
                   said + "，但 " + std::string(CardName(card)) + " 卡没有这个扇区。");
    else if (pointer == kMad2Sector)
        AddFinding(mad, Level::Warning, FindingCode::MadPointer, directory.sector,
                   said + "，那是 MAD2 所在的扇区，不能作发卡方扇区。");
    else if (mad.AidOf(pointer) == kFreeAid)
        AddFinding(mad, Level::Warning, FindingCode::MadPointer, directory.sector,
                   said + "，但目录中该扇区为空闲。");
}

void CheckKey(Mad& mad, const Dump& dump, int sector) {
    const auto keyA = Trailer::InDump(dump, sector).KeyA();
    if (keyA && *keyA != kMadKeyA)
        AddFinding(mad, Level::Info, FindingCode::MadKey, sector,
                   "扇区 " + std::to_string(sector) + " 的 A密码为 " + HexText(*keyA) +
                       "，不是公开的 MAD 密码 A0A1A2A3A4A5：查找应用目录的读卡器读不到它。");
}

constexpr std::array<int, 2> kMad1Blocks = {1, 2};
constexpr std::array<int, 3> kMad2Blocks = {64, 65, 66};
constexpr int kMad1Sectors = 15; // sectors 1 to 15
constexpr int kMad2Sectors = 23; // sectors 17 to 39

} // namespace

std::uint8_t MadCrc(std::span<const std::uint8_t> bytes) {
    std::uint8_t crc = 0xC7;
    for (std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x1D : crc << 1);
    }
    return crc;
}

std::string AidText(std::uint16_t aid) {
    const std::array<std::uint8_t, 2> bytes = {static_cast<std::uint8_t>(aid >> 8),
                                               static_cast<std::uint8_t>(aid)};
    return HexText(bytes);
}

std::string_view AidLabel(std::uint16_t aid) {
    if (aid < std::size(kAdminCodes))
        return kAdminCodes[aid].label;
    if (aid == kNdefAid)
        return "NFC Forum NDEF";
    if (aid >> 8 == 0)
        return "管理代码";
    const ClusterName* cluster = ClusterOf(aid);
    return cluster ? cluster->label : std::string_view();
}

std::string_view AidName(std::uint16_t aid) {
    if (aid < std::size(kAdminCodes))
        return kAdminCodes[aid].name;
    if (aid == kNdefAid)
        return "NFC Forum NDEF";
    if (aid >> 8 == 0)
        return "card administration";
    const ClusterName* cluster = ClusterOf(aid);
    return cluster ? cluster->name : std::string_view();
}

std::string_view DirectoryStateName(DirectoryState state) {
    constexpr std::string_view kNames[] = {"valid", "crc-mismatch", "unknown"};
    static_assert(std::size(kNames) == static_cast<std::size_t>(DirectoryState::Unknown) + 1);
    return kNames[static_cast<int>(state)];
}

std::optional<std::uint16_t> Mad::AidOf(int sector) const {
    for (const MadDirectory& directory : directories) {
        for (const MadEntry& entry : directory.entries) {
            if (entry.sector == sector)
                return entry.aid;
        }
    }
    return std::nullopt;
}

std::vector<int> Mad::SectorsWith(std::uint16_t aid) const {
    std::vector<int> sectors;
    for (const MadDirectory& directory : directories) {
        for (const MadEntry& entry : directory.entries) {
            if (entry.aid == aid)
                sectors.push_back(entry.sector);
        }
    }
    return sectors;
}

std::optional<Mad> DecodeMad(const Dump& dump, CardKind card) {
    if (SectorCount(card) < 2)
        return std::nullopt;
    Mad mad;
    if (dump.Known(TrailerBlock(0), kGpbByte, 1))
        mad.gpb = GeneralPurposeByte{dump.Block(TrailerBlock(0))[kGpbByte]};
    const auto mad1 = BytesOf(dump, kMad1Blocks);
    MadDirectory first = ReadDirectory(mad1, 0, 1, kMad1Sectors);
    const bool said = mad.gpb && mad.gpb->DirectoryPresent();
    const bool held = AllKnown(mad1) && !Empty(mad1) && first.state == DirectoryState::Valid;
    if (mad.gpb && !said && !held)
        return std::nullopt; // byte 9 says none, and none is there: blocks 1 and 2 are data
    if (!mad.gpb && AllKnown(mad1) && (Empty(mad1) || first.state != DirectoryState::Valid))
        return std::nullopt;
    if (said && AllKnown(mad1) && Empty(mad1)) {
        AddFinding(mad, Level::Info, FindingCode::MadGpb, 0,
                   "扇区 0 字节 9（" + HexByte(mad.gpb->byte) +
                       "）表示卡上有应用目录（MAD），但块 1、2 中没有目录。");
        return mad;
    }
    if (mad.gpb && !said)
        AddFinding(mad, Level::Info, FindingCode::MadGpb, 0,
                   "块 1、2 中有 CRC 正确的应用目录（MAD），但扇区 0 字节 9（" +
                       HexByte(mad.gpb->byte) + "）表示没有：读卡器会忽略这个目录。");
    mad.directories.push_back(std::move(first));
    const int version = mad.gpb ? mad.gpb->Version() : 1;
    if (said && version != 1 && version != 2)
        AddFinding(mad, Level::Info, FindingCode::MadGpb, 0,
                   "扇区 0 字节 9（" + HexByte(mad.gpb->byte) + "）的 MAD 版本为 " +
                       std::to_string(version) + "，未定义：按 MAD1 读取。");
    if (said && version == 2) {
        if (SectorCount(card) > kMad2Sector) {
            mad.directories.push_back(
                ReadDirectory(BytesOf(dump, kMad2Blocks), kMad2Sector, 17, kMad2Sectors));
        } else {
            AddFinding(mad, Level::Info, FindingCode::MadGpb, 0,
                       "扇区 0 字节 9（" + HexByte(mad.gpb->byte) + "）表示 MAD2，但 " +
                           std::string(CardName(card)) + " 卡没有扇区 16：只有 MAD1。");
        }
    }
    for (MadDirectory& directory : mad.directories)
        std::erase_if(directory.entries,
                      [&](const MadEntry& entry) { return entry.sector >= SectorCount(card); });
    for (const MadDirectory& directory : mad.directories) {
        CheckDirectory(mad, directory, card);
        CheckKey(mad, dump, directory.sector);
    }
    return mad;
}

MadImage EncodeMad(CardKind card, const std::map<int, std::uint16_t>& applications,
                   std::optional<int> publisherSector) {
    MadImage image;
    const bool mad2 = SectorCount(card) > kMad2Sector;
    image.gpb = mad2 ? 0xC2 : 0xC1;
    const auto info = static_cast<std::uint8_t>(publisherSector.value_or(0) & 0x3F);
    const auto directory = [&](int firstListed, int listed) {
        std::vector<std::uint8_t> bytes{0, info};
        for (int sector = firstListed; sector < firstListed + listed; ++sector) {
            const auto found = applications.find(sector);
            const std::uint16_t aid = found == applications.end() ? kFreeAid : found->second;
            bytes.push_back(static_cast<std::uint8_t>(aid));
            bytes.push_back(static_cast<std::uint8_t>(aid >> 8));
        }
        bytes[0] = MadCrc(std::span(bytes).subspan(1));
        return bytes;
    };
    const auto one = directory(1, kMad1Sectors);
    std::copy_n(one.begin(), kBlockSize, image.block1.begin());
    std::copy_n(one.begin() + kBlockSize, kBlockSize, image.block2.begin());
    if (mad2) {
        const auto two = directory(17, kMad2Sectors);
        std::array<BlockBytes, 3> blocks{};
        for (std::size_t b = 0; b < blocks.size(); ++b)
            std::copy_n(two.begin() + static_cast<std::ptrdiff_t>(b * kBlockSize), kBlockSize,
                        blocks[b].begin());
        image.mad2 = blocks;
    }
    return image;
}

Trailer MadTrailer(std::uint8_t gpb, const Key& keyB) {
    return Trailer(kMadKeyA, AccessBytes{0x78, 0x77, 0x88, gpb}, keyB);
}

} // namespace vessaro::cards
