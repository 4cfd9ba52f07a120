// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/dump_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "cards/dump_readers.h"

namespace vessaro::cards {
namespace {

FileError CannotOpen(const std::string& name, const std::string& why) {
    return {FileFailure::CannotOpen, name + ": 无法打开：" + why};
}

FileError TooLarge(const std::string& name) {
    return {FileFailure::TooLarge,
            name + ": 文件超过 1 MiB，不是卡片数据（4K 卡的数据不到 20 KB）"};
}

} // namespace

FileContent ReadDumpStream(std::istream& in, const std::string& name) {
    constexpr std::size_t kChunk = 64 * 1024;
    std::string content;
    while (in && content.size() <= kMaxDumpFileBytes) {
        const std::size_t had = content.size();
        content.resize(had + kChunk);
        in.read(content.data() + had, static_cast<std::streamsize>(kChunk));
        content.resize(had + static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad())
        return CannotOpen(name, "读取失败");
    if (content.size() > kMaxDumpFileBytes)
        return TooLarge(name);
    return content;
}

FileContent ReadDumpFile(const std::string& path) {
    if (path == "-")
        return ReadDumpStream(std::cin, "-");
    std::error_code error;
    const auto type = std::filesystem::status(path, error).type();
    if (type == std::filesystem::file_type::directory)
        return CannotOpen(path, "这是一个文件夹");
    if (type != std::filesystem::file_type::regular) {
        std::ifstream stream(path, std::ios::binary); // pipes and devices, read up to the limit
        if (!stream)
            return CannotOpen(path, std::strerror(errno));
        return ReadDumpStream(stream, path);
    }
    // A regular file's size is known before it is read. C stdio opens files with less set-up
    // than a stream, which counts when a script checks a thousand dumps in one call.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                               &std::fclose);
    if (!file)
        return CannotOpen(path, std::strerror(errno));
    std::fseek(file.get(), 0, SEEK_END);
    const long size = std::ftell(file.get());
    if (size < 0)
        return CannotOpen(path, std::strerror(errno));
    if (static_cast<std::size_t>(size) > kMaxDumpFileBytes)
        return TooLarge(path);
    std::rewind(file.get());
    std::string content(static_cast<std::size_t>(size), '\0');
    content.resize(std::fread(content.data(), 1, content.size(), file.get()));
    if (std::ferror(file.get()))
        return CannotOpen(path, "读取失败");
    return content;
}

} // namespace vessaro::cards
