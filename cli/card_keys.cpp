// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/card_keys.h"

#include "cards/display_text.h"
#include "cards/dump_file.h"
#include "cards/dump_readers.h"
#include "cli/card_failures.h"
#include "cli/exit_codes.h"
#include "issuing/card_issuing.h"
#include "texts/dump_texts.h"
#include "texts/file_texts.h"

namespace vessaro::cli {

namespace {

// The file reader speaks of card data; a key file is named as what it is.
} // namespace

cards::Dump LoadDump(const std::string& file) {
    const cards::FileContent content = cards::ReadDumpFile(file);
    if (const auto* failure = std::get_if<cards::FileError>(&content))
        throw Stop{ExitOfFile(failure->failure), texts::Sentence(failure->text, failure->params)};
    cards::ReadResult read = cards::ReadDump(std::get<std::string>(content));
    if (const auto* error = std::get_if<cards::ReadError>(&read))
        throw Stop{kExitBadData,
                   texts::Sentence(cards::EscapedName(file), error->text, error->params)};
    return std::get<cards::Dump>(std::move(read));
}

reader::KeySources KeySourcesOf(const CardOptions& options,
                                const std::vector<std::string>& keyDumps) {
    reader::KeySources sources;
    std::vector<reader::Key>& keys = sources.given;
    for (const std::string& file : options.keyFiles) {
        const cards::FileContent content = cards::ReadSmallFile(file, reader::kKeyFile);
        if (const auto* failure = std::get_if<cards::FileError>(&content))
            throw Stop{ExitOfFile(failure->failure),
                       texts::Sentence(failure->text, failure->params)};
        auto parsed = reader::ParseKeyFile(std::get<std::string>(content), file);
        if (const auto* error = std::get_if<reader::KeyFileError>(&parsed))
            throw Stop{kExitBadData, error->message};
        const auto& found = std::get<std::vector<reader::Key>>(parsed);
        keys.insert(keys.end(), found.begin(), found.end());
    }
    for (const std::string& file : keyDumps) {
        const std::vector<reader::Key> found = reader::KeysOfDump(LoadDump(file));
        sources.dump.insert(sources.dump.end(), found.begin(), found.end());
    }
    return sources;
}

issuing::Profile LoadProfileOrStop(const std::string& file) {
    auto loaded = issuing::LoadProfile(file);
    if (auto* profile = std::get_if<issuing::Profile>(&loaded))
        return std::move(*profile);
    const issuing::ProfileError& error = std::get<issuing::ProfileError>(loaded);
    switch (error.kind) {
    case issuing::ProfileError::Kind::Blocking:
        throw Stop{kExitDanger, error.message + "（整个配置被拒绝，未写入任何卡片）"};
    case issuing::ProfileError::Kind::Unreadable:
        throw Stop{kExitNoInput, error.message};
    case issuing::ProfileError::Kind::Unavailable:
        throw Stop{kExitUnavailable, error.message};
    case issuing::ProfileError::Kind::Invalid:
        break;
    }
    throw Stop{kExitBadData, error.message};
}

std::optional<issuing::Profile> ProfileOption(const CardOptions& options) {
    if (!options.profile)
        return std::nullopt;
    return LoadProfileOrStop(*options.profile);
}

reader::KeySources SourcesForCard(reader::KeySources sources,
                                  const std::optional<issuing::Profile>& profile,
                                  std::span<const std::uint8_t> uid) {
    if (profile)
        issuing::AddProfileKeys(sources, *profile, uid);
    return sources;
}

std::vector<reader::Key> KeysForCard(reader::KeySources sources,
                                     const std::optional<issuing::Profile>& profile,
                                     std::span<const std::uint8_t> uid) {
    if (profile)
        issuing::AddProfileKeys(sources, *profile, uid);
    return reader::KeyOrder(sources);
}

} // namespace vessaro::cli
