// vlwtriplets: turns a program assembled for the board's bootstrap mode into
// the cold-loader file the bootstrap takes: one (address high, address low,
// byte) triplet per byte from the origin on, then the triplet 80 24 80 that
// ends bootstrap mode and starts the program. Bootstrap addresses with the
// high bit set name internal I/O registers, so the program must lie below
// 8000.
//
//   vlwtriplets ORIGIN-HEX IN OUT
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: vlwtriplets ORIGIN-HEX IN OUT\n");
        return 2;
    }
    char* end = nullptr;
    const unsigned long origin = std::strtoul(argv[1], &end, 16);
    std::ifstream in(argv[2], std::ios::binary);
    if (*end != 0 || !in) {
        std::fprintf(stderr, "vlwtriplets: cannot read %s\n", argv[2]);
        return 1;
    }
    const std::vector<unsigned char> program{std::istreambuf_iterator<char>(in), {}};
    if (origin + program.size() > 0x8000) {
        std::fprintf(stderr, "vlwtriplets: the program reaches past 7FFF\n");
        return 1;
    }
    std::string file;
    for (size_t i = 0; i < program.size(); ++i) {
        const unsigned long address = origin + i;
        file += static_cast<char>(address >> 8);
        file += static_cast<char>(address & 0xFF);
        file += static_cast<char>(program[i]);
    }
    file += "\x80\x24\x80";
    std::ofstream out(argv[3], std::ios::binary);
    out << file;
    if (!out.flush()) {
        std::fprintf(stderr, "vlwtriplets: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
