// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/card_overview/card_file.h"

#include <QFileInfo>

#include "cards/atomic_file.h"
#include "cards/dump_file.h"
#include "cards/dump_readers.h"
#include "cards/dump_writers.h"
#include "cards/trailer.h"
#include "rules/card_safety.h"
#include "rules/hex.h"
#include "texts/dump_texts.h"
#include "texts/file_texts.h"
#include "ui/platform/file_name.h"

namespace vessaro {
namespace {

// Shows just the two ends, so the list must be in ascending order without gaps, and not empty:
// front() and back() are undefined on an empty vector.
QString Range(const std::vector<int>& blocks) {
    return QStringLiteral("%1–%2").arg(blocks.front()).arg(blocks.back());
}

std::string FileName(const QString& path) {
    return FileNameOf(path);
}

QString MalformedAccess(const QString& access) {
    return QStringLiteral("控制字“%1”不是 8 位十六进制数字。").arg(access);
}

std::optional<QString> AccessRefusal(const QString& access) {
    const AccessTextCheck check = CheckAccessText(access.toStdU16String());
    if (check.verdict == AccessTextCheck::Verdict::Valid)
        return std::nullopt;
    if (check.verdict == AccessTextCheck::Verdict::Malformed)
        return MalformedAccess(access);
    return QString::fromStdString(AccessTextWarning(check));
}

} // namespace

CardFile MakeCardFile(const QString& path, cards::Dump dump) {
    // The report and the format have to be taken before the dump is moved into the result. The
    // content stays empty here, and PrepareSave reads that as nothing to patch.
    cards::CardReport report = cards::ReportDump(dump);
    const cards::DumpFormat format = dump.Format();
    return CardFile{path, std::move(dump), std::move(report), format, {}};
}

std::variant<CardFile, QString> ReadCardFile(const QString& path) {
    const std::string name = FileName(path);
    const cards::FileContent content = cards::ReadDumpFile(name);
    if (const auto* failure = std::get_if<cards::FileError>(&content))
        return QString::fromStdString(texts::Sentence(failure->text, failure->params));
    cards::ReadResult read = cards::ReadDump(std::get<std::string>(content));
    if (const auto* error = std::get_if<cards::ReadError>(&read))
        return QString::fromStdString(texts::Sentence(name, error->text, error->params));
    CardFile file = MakeCardFile(path, std::move(std::get<cards::Dump>(read)));
    file.content = std::move(std::get<std::string>(content));
    return file;
}

QString SectorHeading(const cards::SectorReport& sector) {
    const auto groups = cards::DataGroups(sector.sector);
    // One block per data group means a four-block sector: sector 2 gives blocks 8–11, trailer
    // included. Otherwise each group is a run of blocks sharing one row.
    if (groups[0].size() == 1)
        return QStringLiteral("扇区 %1（块 %2–%3）")
            .arg(sector.sector)
            .arg(cards::FirstBlock(sector.sector))
            .arg(sector.trailerBlock);
    return QStringLiteral("扇区 %1（大扇区：块 %2、%3、%4 各按一行设置）")
        .arg(sector.sector)
        .arg(Range(groups[0]), Range(groups[1]), Range(groups[2]));
}

std::optional<QString> EditTrailer(CardFile& file, int sector, const TrailerEdit& edit) {
    const QString access = edit.access.trimmed().toUpper();
    const auto bytes = ParseHexArray<cards::kAccessSize>(access.toStdU16String());
    if (const auto refusal = AccessRefusal(access); refusal || !bytes)
        return QStringLiteral("未写回扇区 %1：%2")
            .arg(sector)
            .arg(refusal.value_or(MalformedAccess(access)));
    cards::Trailer trailer(std::nullopt, *bytes, std::nullopt);
    const std::optional<QString>* given[2] = {&edit.keyA, &edit.keyB};
    for (int k = 0; k < 2; ++k) {
        if (!*given[k])
            continue;
        const auto key = ParseTypedHexArray<cards::kKeySize>((*given[k])->toStdU16String());
        if (!key)
            return QStringLiteral("未写回扇区 %1：%2应为 12 位十六进制数字，实为“%3”。")
                .arg(sector)
                .arg(k == 0 ? QStringLiteral("A密码") : QStringLiteral("B密码"))
                .arg(**given[k]);
        if (k == 0)
            trailer.SetKeyA(*key);
        else
            trailer.SetKeyB(*key);
    }
    cards::SetTrailer(file.dump, sector, trailer);
    file.report = cards::ReportDump(file.dump);
    return std::nullopt;
}

std::variant<cards::PreparedSave, QString> PrepareSave(const CardFile& file, const QString& path,
                                                       cards::DumpFormat format,
                                                       std::optional<std::uint8_t> fill) {
    cards::SaveRequest request{format, fill, std::nullopt};
    if (path == file.path && !file.content.empty())
        request.replacing = file.content;
    auto prepared = cards::PrepareSave(file.dump, request);
    if (const auto* error = std::get_if<cards::WriteError>(&prepared))
        return QString::fromStdString(texts::Sentence(error->text, error->params));
    return std::move(std::get<cards::PreparedSave>(prepared));
}

std::variant<cards::FileLock, QString> LockFile(const QString& path) {
    auto taken = cards::FileLock::Take(FileName(path));
    if (const auto* busy = std::get_if<cards::FileWriteError>(&taken))
        return QString::fromStdString(texts::Sentence(busy->text, busy->params));
    return std::move(std::get<cards::FileLock>(taken));
}

std::optional<std::string> ContentOnDisk(const QString& path) {
    cards::FileContent content = cards::ReadDumpFile(FileName(path));
    // An empty file comes back as a failure too, but it does exist: a file cut to zero bytes gives
    // "", a deleted one nullopt.
    if (const auto* failure = std::get_if<cards::FileError>(&content))
        return failure->failure == cards::FileFailure::Empty ? std::optional<std::string>("")
                                                             : std::nullopt;
    return std::move(std::get<std::string>(content));
}

std::optional<QString> WriteFile(const QString& path, const std::string& bytes,
                                 cards::NewFileAccess access) {
    if (const auto failure = cards::WriteFileAtomically(FileName(path), bytes, access))
        return QString::fromStdString(texts::Sentence(failure->text, failure->params));
    return std::nullopt;
}

} // namespace vessaro
