// SPDX-License-Identifier: GPL-3.0-or-later
#include "issuing/content_audit.h"

#include "cards/display_text.h"
#include "cards/mad.h"
#include "cards/ndef.h"

namespace vessaro::issuing {
namespace {

std::string AidOrUnknown(const std::optional<std::uint16_t>& aid) {
    return aid ? cards::AidText(*aid) : "未知";
}

// The directory's entries against the profile's applications, every other sector free.
std::vector<std::string> AuditDirectory(const ProfileMad& want, const cards::Mad& have,
                                        cards::CardKind kind) {
    std::vector<std::string> notes;
    for (const cards::MadDirectory& directory : have.directories) {
        if (directory.state == cards::DirectoryState::CrcMismatch)
            notes.push_back("应用目录（扇区 " + std::to_string(directory.sector) +
                            "）的 CRC 不符，读卡器会忽略它");
    }
    for (int sector = 1; sector < cards::SectorCount(kind); ++sector) {
        if (sector == cards::kMad2Sector && kind == cards::CardKind::FourK)
            continue;
        const auto given = want.applications.find(sector);
        const std::uint16_t expected =
            given == want.applications.end() ? cards::kFreeAid : given->second;
        const std::optional<std::uint16_t> found = have.AidOf(sector);
        if (found != expected)
            notes.push_back("应用目录中扇区 " + std::to_string(sector) + " 为 " +
                            AidOrUnknown(found) + "，配置为 " + cards::AidText(expected));
    }
    return notes;
}

std::string RecordText(const cards::NdefRecord& record) {
    if (record.uri)
        return "URI " + cards::Quoted(*record.uri, 80);
    if (record.text)
        return "文本 " + cards::Quoted(*record.text, 80) + "（" +
               cards::EscapedName(record.language.value_or("")) + "）";
    return "类型 " + cards::Quoted(record.type) + " 的记录";
}

std::string InputText(const cards::NdefRecordInput& record) {
    if (record.kind == cards::NdefRecordInput::Kind::Uri)
        return "URI " + cards::Quoted(record.value, 80);
    return "文本 " + cards::Quoted(record.value, 80) + "（" + record.language + "）";
}

bool Same(const cards::NdefRecord& have, const cards::NdefRecordInput& want) {
    if (!have.complete)
        return false;
    if (want.kind == cards::NdefRecordInput::Kind::Uri)
        return have.uri == want.value;
    return have.text == want.value && have.language == want.language;
}

std::vector<std::string> AuditMessage(const ProfileNdef& want, const cards::Dump& card,
                                      const cards::Mad& mad, cards::CardKind kind) {
    const std::vector<cards::NdefRecordInput> records = NdefRecords(want);
    std::string expected;
    for (const cards::NdefRecordInput& record : records)
        expected += (expected.empty() ? "" : "、") + InputText(record);
    const std::optional<cards::NdefContents> ndef = cards::DecodeNdef(card, mad, kind);
    if (!ndef || ndef->messages.empty())
        return {"卡上没有 NDEF 消息，配置为 " + expected};
    const cards::NdefMessage& message = ndef->messages.front();
    bool same = message.complete && message.records.size() == records.size();
    for (std::size_t at = 0; same && at < records.size(); ++at)
        same = Same(message.records[at], records[at]);
    if (same)
        return {};
    std::string found;
    for (const cards::NdefRecord& record : message.records)
        found += (found.empty() ? "" : "、") + RecordText(record);
    return {"NDEF 消息为 " + (found.empty() ? std::string("空") : found) + "，配置为 " + expected};
}

} // namespace

std::vector<std::string> AuditContents(const Profile& profile, const cards::Dump& card,
                                       cards::CardKind kind) {
    if (!profile.mad)
        return {};
    const std::optional<cards::Mad> mad = cards::DecodeMad(card, kind);
    if (!mad)
        return {"卡上没有应用目录（MAD），配置要写入一个"};
    std::vector<std::string> notes = AuditDirectory(*profile.mad, *mad, kind);
    if (profile.ndef) {
        const std::vector<std::string> message = AuditMessage(*profile.ndef, card, *mad, kind);
        notes.insert(notes.end(), message.begin(), message.end());
    }
    return notes;
}

std::string ContentsName(const Profile& profile) {
    if (profile.mad && profile.ndef)
        return "应用目录与 NDEF 消息";
    return profile.mad ? "应用目录" : "";
}

} // namespace vessaro::issuing
