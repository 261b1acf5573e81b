// A fuzz target's entry point as a plain program: feeds it each file named on the command line,
// and each file of each folder named there (in name order), once. A finding aborts, as under the
// fuzzer; the file being fed is named on standard error first, so the failure says which.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        fs::path path(argv[i]);
        if (!fs::is_directory(path)) {
            inputs.push_back(path);
            continue;
        }
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(path))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        inputs.insert(inputs.end(), files.begin(), files.end());
    }
    if (inputs.empty()) {
        std::fputs("usage: seeds FILE-OR-FOLDER...: no input found\n", stderr);
        return 2;
    }
    for (const fs::path& input : inputs) {
        std::fputs((input.string() + "\n").c_str(), stderr);
        std::ifstream in(input, std::ios::binary);
        if (!in) {
            std::fputs(("cannot read " + input.string() + "\n").c_str(), stderr);
            return 1;
        }
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::fputs((std::to_string(inputs.size()) + " inputs\n").c_str(), stderr);
    return 0;
}
