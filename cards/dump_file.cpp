#include "cards/dump_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "cards/dump_readers.h"

namespace vessaro::cards {
namespace {

FileError CannotOpen(const std::string& name, const std::string& why) {
    return {FileFailure::CannotOpen, name + ": 无法打开：" + why};
}

FileError TooLarge(const std::string& name) {
    return {FileFailure::TooLarge, name + ": 文件超过 1 MiB，不是卡片数据（4K 卡的数据不到 20 KB）"};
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
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return CannotOpen(path, std::strerror(errno));
    if (type != std::filesystem::file_type::regular)
        return ReadDumpStream(file, path); // pipes and devices, read up to the limit
    // A regular file's size is known before it is read.
    file.seekg(0, std::ios::end);
    const auto size = static_cast<std::size_t>(file.tellg());
    if (size > kMaxDumpFileBytes)
        return TooLarge(path);
    file.seekg(0);
    std::string content(size, '\0');
    file.read(content.data(), static_cast<std::streamsize>(size));
    content.resize(static_cast<std::size_t>(file.gcount()));
    return content;
}

} // namespace vessaro::cards
