// SPDX-License-Identifier: GPL-3.0-or-later
// The libnfc way where the program is built without libnfc (Windows: libnfc needs libusb and
// its serial driver, neither of which is built for mingw here). PC/SC readers work as ever; a
// device named by its connstring is refused by name, saying why, rather than taken for a PC/SC
// reader's name.
#include <algorithm>
#include <array>

#include "reader/libnfc.h"

namespace vessaro::reader {
namespace {

constexpr std::array<std::string_view, 7> kDrivers = {
    "acr122_usb", "acr122s", "arygon", "pn532_uart", "pn532_spi", "pn532_i2c", "pn53x_usb"};

[[noreturn]] void Absent(const std::string& device) {
    throw ReaderError(Failure::NoReader, ReaderText::LibnfcNotBuiltIn, {.reader = device});
}

class AbsentService final : public Service {
public:
    explicit AbsentService(std::vector<std::string> named) : named_(std::move(named)) {}
    std::vector<std::string> Readers() override { return {}; }
    std::vector<bool> CardsPresent(const std::vector<std::string>& readers) override {
        return std::vector<bool>(readers.size(), false);
    }
    std::optional<std::string> WaitForCard(const std::vector<std::string>& readers,
                                           std::chrono::milliseconds,
                                           const std::atomic<bool>*) override {
        if (!readers.empty())
            Absent(readers.front());
        if (!named_.empty())
            Absent(named_.front());
        return std::nullopt;
    }
    std::unique_ptr<ClassicTransport> Connect(const std::string& reader, Access) override {
        Absent(reader);
    }

private:
    std::vector<std::string> named_;
};

} // namespace

void QuietLibnfc() {}

bool IsLibnfcConnstring(std::string_view text) {
    const std::string_view driver = text.substr(0, text.find(':'));
    return std::find(kDrivers.begin(), kDrivers.end(), driver) != kDrivers.end();
}

std::unique_ptr<Service> OpenLibnfc(const std::vector<std::string>& named) {
    return std::make_unique<AbsentService>(named);
}

std::unique_ptr<RawFrames> OpenRawDevice(const std::optional<std::string>& connstring) {
    Absent(connstring.value_or("libnfc"));
}

} // namespace vessaro::reader
