// vlwexpr: runs the generated expression lexer or parser over each line of a
// file and prints what it makes of it: the line as "> text", then its tree
// written as DescribeTree writes it (or "no tree"), or with --tokens every
// token ("type NAME [text] line N") and lexical error ("error [text] line N").
// A test aid over the real entry points.
//
//   vlwexpr [--tokens] [--typedef NAME]... FILE
//
// --tokens   list the tokens instead of parsing
// --typedef  a name the parser takes for a type name (none by default)
//
// Each line reaches the lexer with its line end; a line ending in a backslash
// continues on the next one (the backslash dropped), so that a text can span
// lines. The parser's own messages go to standard error.
//
// Exit status: 0; 2 when the file cannot be read or the options are wrong;
// 3 when standard output could not be written.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cc_exprtree.h"
#include "fileaccess.h"
#include "tool_input.h"
#include "tool_output.h"

namespace {

struct Options {
    bool tokens = false;
    std::set<std::string> typedefs;
    std::string file;
};

class NamedTypes : public TypeNameSource {
public:
    explicit NamedTypes(const std::set<std::string>& names) : names_(names) {}
    bool IsTypeName(const char* name) const override { return names_.count(name) != 0; }

private:
    const std::set<std::string>& names_;
};

int Usage() {
    std::fprintf(stderr, "usage: vlwexpr [--tokens] [--typedef NAME]... FILE\n");
    return 2;
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--tokens") {
            options.tokens = true;
        } else if (argument == "--typedef" && i + 1 < argc) {
            options.typedefs.insert(argv[++i]);
        } else if (!argument.empty() && argument[0] != '-' && options.file.empty()) {
            options.file = argument;
        } else {
            return false;
        }
    }
    return !options.file.empty();
}

// Control characters and bytes above 0x7E as \n, \r, \t or \xNN.
std::string Visible(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c > 0x7E) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The texts of the file: its lines with their line ends, joined where a line
// ends in a backslash.
std::vector<std::string> ReadTexts(std::istream& in) {
    std::vector<std::string> texts;
    std::string text;
    std::string line;
    while (std::getline(in, line)) {
        bool continues = !line.empty() && line.back() == '\\';
        if (continues) line.pop_back();
        text += line + "\n";
        if (!continues) {
            texts.push_back(text);
            text.clear();
        }
    }
    if (!text.empty()) texts.push_back(text);
    return texts;
}

void PrintTokens(const std::string& text) {
    for (const LexedItem& item : LexCText(text.c_str())) {
        if (item.isError)
            std::printf("  error [%s] line %d\n", Visible(item.text).c_str(), item.line);
        else
            std::printf("  %3d %s [%s] line %d\n", item.type, TokenName(item.type),
                        Visible(item.text).c_str(), item.line);
    }
}

void PrintTree(const std::string& text, const TypeNameSource& types) {
    auto parser = MakeExpressionParser(&types);
    CurrentParserScope scope(*parser);
    TreePtr tree(ParseCText(text.c_str()));
    std::printf("%s\n", tree ? DescribeTree(tree.get()).c_str() : "no tree");
    for (const ExpressionParser::LexicalError& error : parser->LexicalErrors())
        std::fprintf(stderr, "lexical error [%s] line %d\n", Visible(error.text).c_str(), error.line);
}

}  // namespace

int main(int argc, char** argv) {
    vl::LetWritesPastTheSizeLimitFail();
    Options options;
    if (!ParseOptions(argc, argv, options)) return Usage();
    if (tool::RefuseInput("vlwexpr", options.file)) return 2;
    std::ifstream in(options.file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "vlwexpr: cannot read %s\n", options.file.c_str());
        return 2;
    }
    NamedTypes types(options.typedefs);
    for (const std::string& text : ReadTexts(in)) {
        std::printf("> %s\n", Visible(text).c_str());
        if (options.tokens)
            PrintTokens(text);
        else
            PrintTree(text, types);
        std::fflush(stdout);
    }
    return tool::FinishStandardOutput("vlwexpr") ? 0 : 3;
}
