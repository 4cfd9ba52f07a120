// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/file_texts.h"

#include <cerrno>

#include "texts/system_error_texts.h"

namespace vessaro::texts {
namespace {

std::string LimitText(std::size_t limit) {
    if (limit % (1024 * 1024) == 0)
        return std::to_string(limit / (1024 * 1024)) + " MiB（" + std::to_string(limit) + " 字节）";
    if (limit % 1024 == 0)
        return std::to_string(limit / 1024) + " KiB（" + std::to_string(limit) + " 字节）";
    return std::to_string(limit) + " 字节";
}

// What the file should be, as in "不是卡片数据文件".
std::string FileOfKind(FileKind kind) {
    switch (kind) {
    case FileKind::Dump:
        return "卡片数据文件";
    case FileKind::Profile:
        return "发卡配置文件";
    case FileKind::KeyFile:
        return "密码文件";
    }
    return {};
}

// Why a file past the limit is none of its kind.
std::string TooLargeForKind(FileKind kind) {
    switch (kind) {
    case FileKind::Dump:
        return "不是卡片数据（4K 卡的数据不到 20 KB）";
    case FileKind::Profile:
        return "不是发卡配置";
    case FileKind::KeyFile:
        return "不是密码文件（每行一个 12 位十六进制密码）";
    }
    return {};
}

std::string EmptyOfKind(FileKind kind) {
    switch (kind) {
    case FileKind::Dump:
        return "文件为空（0 字节），不是卡片数据";
    case FileKind::Profile:
        return "配置文件为空（0 字节）";
    case FileKind::KeyFile:
        return "文件为空（0 字节），不是密码文件";
    }
    return {};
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
        return "无法打开：" + SystemErrorText(p.error);
    case FileText::CharacterDevice:
        return "无法打开：这是字符设备，不是" + FileOfKind(p.kind);
    case FileText::BlockDevice:
        return "无法打开：这是块设备，不是" + FileOfKind(p.kind);
    case FileText::Socket:
        return "无法打开：这是套接字，不是" + FileOfKind(p.kind);
    case FileText::Pipe:
        return "无法打开：这是管道，不是" + FileOfKind(p.kind);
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
               TooLargeForKind(p.kind);
    case FileText::TooLargeStream:
        return "读到字节 " + std::to_string(p.limit) + " 时数据已" + OverLimit(p) +
               "，其余未读取：" + TooLargeForKind(p.kind);
    case FileText::Empty:
        return EmptyOfKind(p.kind);
    }
    return {};
}

std::string Folder(const WriteTextParams& p) {
    return p.folder.empty() ? std::string("当前文件夹") : "文件夹 " + p.folder;
}

std::string Attribute(const WriteTextParams& p) {
    return p.acl ? "访问控制列表（ACL，" + p.attribute + "）" : "扩展属性 " + p.attribute;
}

// Why an extended attribute could not be read or set, in brackets after what.
std::string AttributeWhy(const WriteTextParams& p) {
    switch (p.error) {
    case EPERM:
    case EACCES:
        return "（没有权限）";
    case E2BIG:
    case ERANGE:
        return "（属性过大）";
    default:
        return "（" + SystemErrorText(p.error) + "）";
    }
}

std::string WhyNotWritten(WriteText text, const WriteTextParams& p) {
    switch (text) {
    case WriteText::NoWritePermission:
        return "没有写入权限（" + Folder(p) + "只读？）";
    case WriteText::ReadOnlyFile:
        return "文件只读";
    case WriteText::WriteProtected:
        return "磁盘写保护，不能写入";
    case WriteText::FileInUse:
        return "文件正被另一个程序占用";
    case WriteText::IsFolder:
        return "这是一个文件夹";
    case WriteText::FolderMissing:
        return Folder(p) + "不存在";
    case WriteText::Immutable:
        return "文件设为了不可更改（chattr +i），须先由 root 用 chattr -i 解除";
    case WriteText::AppendOnly:
        return "文件设为了只可追加（chattr +a），不能整个替换";
    case WriteText::FolderFlagged:
        return Folder(p) + "设为了不可更改或只可追加（chattr +i 或 +a），其中不能新建文件";
    case WriteText::StickyFolder:
        return Folder(p) + "设有粘滞位（如 /tmp），其中别人的文件只有它的所有者能替换";
    case WriteText::SystemError:
    case WriteText::LockFailed:
        return SystemErrorText(p.error);
    case WriteText::PipeNoReader:
        return "这是管道，" + std::to_string(p.seconds) + " 秒内没有程序来读取它";
    case WriteText::PipeReaderStopped:
        return "这是管道，读取方 " + std::to_string(p.seconds) +
               " 秒没有再读取（停住了？），数据没有写完";
    case WriteText::PipeClosedEarly:
        return "这是管道，读取方在数据写完之前关闭了它";
    case WriteText::AttributesUnreadable:
        return "无法读出原文件的扩展属性" + AttributeWhy(p);
    case WriteText::AttributeUnreadable:
        return "无法读出原文件的" + Attribute(p) + AttributeWhy(p);
    case WriteText::AttributeNotCarried:
        return "无法把原文件的" + Attribute(p) + "带到新文件" + AttributeWhy(p);
    case WriteText::NewAttributesUnreadable:
        return "无法读出新文件的扩展属性" + AttributeWhy(p);
    case WriteText::InheritedNotRemoved:
        return "无法去掉新文件从文件夹继承的" + Attribute(p) + AttributeWhy(p);
    case WriteText::Busy:
        return "另一个程序正在修改这个文件，等了 " + std::to_string(p.seconds) +
               " 秒仍未结束；文件未改动，请稍后再试";
    }
    return {};
}

} // namespace

std::string Sentence(FileText text, const FileTextParams& params) {
    return params.name + ": " + Why(text, params);
}

std::string Sentence(WriteText text, const WriteTextParams& params) {
    if (text == WriteText::LockFailed)
        return params.name + ": 无法锁定文件：" + SystemErrorText(params.error) + "；文件未改动";
    return params.name + ": 无法写入：" + WhyNotWritten(text, params) +
           (params.originalKept ? "；原文件未改动" : "");
}

} // namespace vessaro::texts
