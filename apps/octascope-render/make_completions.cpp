// Writes the shell completions of octascope-render and octascope-saver, from the tables of options
// their parsers and --help read, at build time: bash/<program> and zsh/_<program> in a folder.
#include <cstdio>
#include <string>

#include "octascope-saver/options.h"
#include "options.h"

namespace {

bool write_file(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace octascope;
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_completions FOLDER (with bash/ and zsh/ in it)\n");
        return 2;
    }
    const std::string folder = argv[1];
    const struct {
        const char* program;
        std::span<const OptionEntry> table;
    } programs[] = {{"octascope-render", render_options}, {"octascope-saver", saver_options}};
    for (const auto& p : programs) {
        const std::string bash = folder + "/bash/" + p.program;
        const std::string zsh = folder + "/zsh/_" + p.program;
        if (!write_file(bash, bash_completion(p.program, p.table)) ||
            !write_file(zsh, zsh_completion(p.program, p.table))) {
            std::perror(folder.c_str());
            return 1;
        }
    }
    return 0;
}
