/*
 * Turns hexadecimal text into bytes and XORs each with the next byte of an RC4 keystream built
 * from the key, or does the reverse for encipherment. XOR with the same keystream undoes itself,
 * so deciphering what encipherStoredText produced under the same key returns the input. Each call
 * builds a fresh Rc4, so every text starts at the keystream's first byte.
 */
#include "gui/stored_text.h"

#include "base/ascii.h"
#include "errors/errors.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace ledgerine::gui {

namespace {

class Rc4 {
public:
    // Key schedule: starts from the identity permutation and swaps each entry with one chosen by a
    // running sum of the permutation and the key's bytes, with the key repeated as needed; uint8_t
    // arithmetic wraps the sum modulo 256.
    explicit Rc4(std::string_view key) {
        if (key.empty()) throw errors::ValueError("empty key");
        for (int k = 0; k < 256; ++k)
            s_[k] = static_cast<std::uint8_t>(k);
        std::uint8_t j = 0;
        for (std::size_t i = 0; i < 256; ++i) {
            j = static_cast<std::uint8_t>(j + s_[i] +
                                          static_cast<std::uint8_t>(key[i % key.size()]));
            std::swap(s_[i], s_[j]);
        }
    }

    std::uint8_t next() {
        i_ = static_cast<std::uint8_t>(i_ + 1);
        j_ = static_cast<std::uint8_t>(j_ + s_[i_]);
        std::swap(s_[i_], s_[j_]);
        return s_[static_cast<std::uint8_t>(s_[i_] + s_[j_])];
    }

private:
    std::uint8_t s_[256] = {};
    std::uint8_t i_ = 0;
    std::uint8_t j_ = 0;
};

} // namespace

std::string decipherStoredText(std::string_view hex, std::string_view key) {
    // Checked before the key, so a text of odd length reports its digit count even when the key is
    // empty.
    if (hex.size() % 2 != 0) {
        throw errors::ValueError("odd number of hexadecimal digits: " + std::to_string(hex.size()));
    }
    Rc4 rc4(key);
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t pos = 0; pos < hex.size(); pos += 2) {
        int high = base::hexValue(hex[pos]);
        int low = base::hexValue(hex[pos + 1]);
        if (high < 0 || low < 0) {
            throw errors::ValueError("invalid hex integer: " + std::string(hex.substr(pos, 2)));
        }
        // For the pair "4A", high 4 and low 10 give byte 74.
        auto byte = static_cast<std::uint8_t>(high * 16 + low);
        out.push_back(static_cast<char>(byte ^ rc4.next()));
    }
    return out;
}

std::string encipherStoredText(std::string_view text, std::string_view key) {
    Rc4 rc4(key);
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text) {
        auto byte = static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) ^ rc4.next());
        base::appendHexByte(out, byte);
    }
    return out;
}

} // namespace ledgerine::gui
