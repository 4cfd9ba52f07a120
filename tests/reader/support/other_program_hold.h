// SPDX-License-Identifier: GPL-3.0-or-later
// Another program's exclusive hold on the card in a reader, for as long as the object lives or
// until Release(): what a reader program meets when someone else is using the card.
#pragma once

#include <string>
#include <winscard.h>

namespace vessaro::testing::pcsc {

class OtherProgramsHold {
public:
    explicit OtherProgramsHold(const std::string& reader);
    ~OtherProgramsHold() { Release(); }
    OtherProgramsHold(const OtherProgramsHold&) = delete;
    OtherProgramsHold& operator=(const OtherProgramsHold&) = delete;

    bool Held() const { return result_ == SCARD_S_SUCCESS && card_ != 0; }
    const char* Error() const { return pcsc_stringify_error(result_); }
    void Release();

private:
    SCARDCONTEXT context_ = 0;
    SCARDHANDLE card_ = 0;
    LONG result_ = SCARD_S_SUCCESS;
};

} // namespace vessaro::testing::pcsc
