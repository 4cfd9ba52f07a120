// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/file_texts.h"

namespace vessaro::texts {
namespace {

std::string LimitText(std::size_t limit) {
    if (limit % (1024 * 1024) == 0)
        return std::to_string(limit / (1024 * 1024)) + " MiB（" + std::to_string(limit) + " 字节）";
    if (limit % 1024 == 0)
        return std::to_string(limit / 1024) + " KiB（" + std::to_string(limit) + " 字节）";
    return std::to_string(limit) + " 字节";
}

std::string OverLimit(const FileTextParams& p) {
    return "超过 " + LimitText(p.limit) + "的上限";
}

std::string Why(FileText text, const FileTextParams& p) {
    switch (text) {
    case FileText::NotFound:
        return "无法打开：文件不存在";
    case FileText::NoReadPermission:
        return "无法打开：没有读取权限";
    case FileText::IsFolder:
        return "无法打开：这是文件夹，不是文件";
    case FileText::ReadFailed:
        return "读取失败：输入输出错误";
    case FileText::HeldExclusively:
        return "无法打开：文件正被另一个程序独占";
    case FileText::CannotOpen:
        return "无法打开：" + p.reason;
    case FileText::CharacterDevice:
        return "无法打开：这是字符设备，不是" + p.noun + "文件";
    case FileText::BlockDevice:
        return "无法打开：这是块设备，不是" + p.noun + "文件";
    case FileText::Socket:
        return "无法打开：这是套接字，不是" + p.noun + "文件";
    case FileText::Pipe:
        return "无法打开：这是管道，不是" + p.noun + "文件";
    case FileText::NotRegular:
        return "无法打开：不是普通文件";
    case FileText::PipeSilent:
        return "无法读取：这是管道，" + std::to_string(p.seconds) +
               " 秒内没有收到数据（没有写入方，或写入方停住了）";
    case FileText::PipeTooSlow:
        return "无法读取：这是管道，" + std::to_string(p.seconds) +
               " 秒内没有读完（写入方太慢），已读 " + std::to_string(p.size) + " 字节";
    case FileText::TooLargeFile:
        return "文件有 " + std::to_string(p.size) + " 字节，" + OverLimit(p) + "，未读取：" +
               p.notThis;
    case FileText::TooLargeStream:
        return "读到字节 " + std::to_string(p.limit) + " 时数据已" + OverLimit(p) +
               "，其余未读取：" + p.notThis;
    case FileText::Empty:
        return p.notThis;
    }
    return {};
}

} // namespace

std::string Sentence(FileText text, const FileTextParams& params) {
    return params.name + ": " + Why(text, params);
}

} // namespace vessaro::texts
