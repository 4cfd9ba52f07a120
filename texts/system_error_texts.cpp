// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/system_error_texts.h"

#include <cerrno>
#include <cstring>

namespace vessaro::texts {

std::string SystemErrorText(int error) {
    switch (error) {
    case ENOSPC:
        return "磁盘已满";
#ifdef EDQUOT
    case EDQUOT:
        return "超出磁盘配额";
#endif
    case EFBIG:
        return "文件超过了允许的大小";
    case EIO:
        return "设备读写出错";
    case EROFS:
        return "文件所在的文件系统以只读方式挂载（mount 的 ro），不能写入";
    case EPIPE:
        return "管道的读取端已关闭";
    case ENOTSUP:
        return "文件系统不支持";
    case ENOTDIR:
        return "路径中有一段不是文件夹";
    case ELOOP:
        return "符号链接过多或成环";
    case ENAMETOOLONG:
        return "文件名过长";
    case EMFILE:
    case ENFILE:
        return "打开的文件过多";
    case EBUSY:
    case ETXTBSY:
        return "文件正被占用";
    default: // the system's own words, which are English in most locales
        return "系统错误 " + std::to_string(error) + "（" + std::strerror(error) + "）";
    }
}

} // namespace vessaro::texts
