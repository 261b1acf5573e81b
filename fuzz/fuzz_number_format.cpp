// Reads the fuzzer's bytes as one number format code: every token must lie inside the code,
// after the one before it; every step must move on (no more tokens than bytes, no more
// sections than bytes plus one); and the class must not depend on letter case. A crash, a
// hang or a broken rule is a finding.
#include "xlsx/number_format.h"
#include "xlsx/styles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace ledgerine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string code(reinterpret_cast<const char*>(data), size);
    const char* end = code.data() + code.size();
    xlsx::FormatScanner scanner(code);
    xlsx::FormatToken token;
    const char* last = code.data();
    size_t tokens = 0, sections = 0;
    do {
        if (++sections > code.size() + 1) std::abort();
        while (scanner.next(token)) {
            if (++tokens > code.size()) std::abort();
            if (token.text.data() < last || token.text.data() + token.text.size() > end)
                std::abort();
            last = token.text.data() + token.text.size();
        }
    } while (scanner.nextSection());

    std::string upper = code;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (xlsx::formatClass(code) != xlsx::formatClass(upper)) std::abort();
    return 0;
}
