// flurvane-xss-xml [--man] TEMPLATE OUTPUT: writes XScreenSaver's settings
// description of flurvane-xss: the template with its line "@SETTINGS@"
// replaced by the options' sliders and check boxes, made from the settings
// table, so their ranges and defaults are declared nowhere else. With --man
// the line becomes the options' list of the man page instead. Run by the
// build.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "xss_options.h"

int main(int argc, char** argv) {
    const bool man = argc == 4 && std::string(argv[1]) == "--man";
    if (argc != 3 && !man) {
        std::fprintf(stderr, "usage: flurvane-xss-xml [--man] TEMPLATE OUTPUT\n");
        return 2;
    }
    if (man) ++argv;
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    const std::string marker = "@SETTINGS@\n";
    const std::size_t at = text.find(marker);
    if (!in || at == std::string::npos) {
        std::fprintf(stderr, "flurvane-xss-xml: %s has no line @SETTINGS@\n", argv[1]);
        return 1;
    }
    text.replace(at, marker.size(), man ? flurvane::XssOptionManPage() : flurvane::XssOptionElements() + "\n");
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "flurvane-xss-xml: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
