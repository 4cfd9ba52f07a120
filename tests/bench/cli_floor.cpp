// SPDX-License-Identifier: GPL-3.0-or-later
// The least a C++ program that checks a file can cost: it starts with the same run-time
// libraries as vessaro-cli, opens the file, reads it and leaves.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2)
        return 64;
    std::ifstream file(argv[1], std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(file)), {});
    std::cout << content.size() << '\n';
    return 0;
}
