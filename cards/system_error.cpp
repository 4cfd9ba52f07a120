// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/system_error.h"

#include <cerrno>
#include <cstring>

namespace vessaro::cards {

std::string SystemErrorText(int error) {
    switch (error) {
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

} // namespace vessaro::cards
