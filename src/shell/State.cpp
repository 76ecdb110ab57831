/*
 * Keeps on/off flags packed in one 32-bit value and texts in values of their own. Private helpers
 * check the stored type and return false for anything unusable, and that result sends a read on to
 * the other hive. Changing a flag rewrites the whole word of one hive at a time.
 */
#include "State.h"

#include <variant>

namespace tourview {

bool SettingsStore::ReadStateBits(Hive hive, std::uint32_t& bits) const {
    // A missing value, a missing key or a value longer than 4 bytes (any text) is absent.
    auto value = registry_->ReadValue(hive, key_, kStateBitsValue);
    if (!value) return false;
    const auto* number = std::get_if<std::uint32_t>(&*value);
    if (number == nullptr) return false;
    bits = *number;
    return true;
}

bool SettingsStore::ReadStateBit(std::uint32_t bit) const {
    std::uint32_t bits = 0;
    // The fallback is by word, not by bit: a user word of 0 hides a machine word of 2, so bit 2
    // reads as clear.
    if (!ReadStateBits(Hive::CurrentUser, bits) && !ReadStateBits(Hive::LocalMachine, bits)) {
        return false;
    }
    return (bits & bit) != 0;
}

bool SettingsStore::ReadUserStateBit(std::uint32_t bit) const {
    std::uint32_t bits = 0;
    return ReadStateBits(Hive::CurrentUser, bits) && (bits & bit) != 0;
}

void SettingsStore::WriteBitIn(Hive hive, std::uint32_t bit, bool on) {
    std::uint32_t bits = 0;
    // The result can be ignored because bits stays 0 on failure. Clearing bit 4 in a stored 5
    // writes 1.
    ReadStateBits(hive, bits);
    bits = on ? (bits | bit) : (bits & ~bit);
    registry_->WriteValue(hive, key_, kStateBitsValue, bits);  // fails silently
}

void SettingsStore::WriteStateBit(std::uint32_t bit, bool on, bool alsoUser) {
    WriteBitIn(Hive::LocalMachine, bit, on);
    if (alsoUser) WriteBitIn(Hive::CurrentUser, bit, on);
}

bool SettingsStore::ReadText(Hive hive, std::string_view name, std::string& text,
                             std::size_t size) const {
    auto value = registry_->ReadValue(hive, key_, name);
    if (!value) return false;
    const auto* stored = std::get_if<std::string>(&*value);
    // Counts the terminating zero: three characters need a size of 4. On failure text is left
    // untouched.
    if (stored == nullptr || stored->size() + 1 > size) return false;
    text = *stored;
    return true;
}

bool SettingsStore::ReadSettingText(std::string_view name, std::string& text,
                                    std::size_t size) const {
    // A user text that is too long also falls through to the machine's.
    return ReadText(Hive::CurrentUser, name, text, size) ||
           ReadText(Hive::LocalMachine, name, text, size);
}

bool SettingsStore::WriteSettingText(std::string_view name, std::string_view text, bool alsoUser) {
    bool ok = registry_->WriteValue(Hive::LocalMachine, key_, name, std::string(text));
    if (alsoUser) ok = registry_->WriteValue(Hive::CurrentUser, key_, name, std::string(text));
    return ok;
}

}  // namespace tourview
