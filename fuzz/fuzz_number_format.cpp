// Reads the fuzzer's bytes as one number format code: every token must lie inside the code,
// after the one before it; every step must move on (no more tokens than bytes, no more
// sections than bytes plus one); and the class must not depend on letter case. The code is
// then parsed for display and renders a set of edge values and one value taken from the last
// eight bytes, in both date systems: the output must stay within a bound set by the code's
// length. A crash, a hang or a broken rule is a finding.
#include "xlsx/number_format.h"
#include "xlsx/styles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

using namespace ledgerine;

namespace {

const double edgeValues[] = {
    0.0,
    -0.0,
    1.0,
    -1.0,
    0.5,
    1234.5,
    -1234.5,
    0.1,
    1.0 / 3,
    1e-300,
    5e-324,
    1e300,
    -1e300,
    1e15,
    -1e-10,
    60.0,
    43647.75,
    2958465.99999,
    1e11,
    -1e11,
    9.99e10,
    99999.999999,
    std::numeric_limits<double>::max(),
    std::numeric_limits<double>::lowest(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(),
};

void checkRendering(const xlsx::DisplayFormat& format, double value, size_t bound) {
    for (bool date1904 : {false, true}) {
        std::string out;
        format.render(value, date1904, out);
        if (out.size() > bound) std::abort();
    }
}

} // namespace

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

    // Every part of a code shows at most a few hundred bytes of digits or names, plus its own
    // literal text.
    const size_t bound = 16 * code.size() + 2048;
    const xlsx::DisplayFormat format(code);
    for (double value : edgeValues)
        checkRendering(format, value, bound);
    if (size >= sizeof(double)) {
        double value;
        std::memcpy(&value, data + size - sizeof(double), sizeof(double));
        checkRendering(format, value, bound);
    }
    std::string text;
    format.renderText("text", text);
    if (text.size() > 4 * code.size() + 16) std::abort();
    return 0;
}
