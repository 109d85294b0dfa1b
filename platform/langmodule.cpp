/*
 * Turns numbered texts and an optional letter table into one binary file and back. Load takes the
 * whole file into memory and walks it once with a Reader, whose position moves only when a read
 * succeeds; the first failed check drops the half-filled module and gives null.
 * WriteLanguageModule emits the same sequence through PutNumber, so a change of layout must be
 * made in both functions.
 */
#include "langmodule.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vl {
namespace {

constexpr char kTag[] = "VLWLANG1";
constexpr char kEndTag[] = "END1";
constexpr uint32_t kHasExtraAlpha = 1;

void PutNumber(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Reads the file's parts in order and fails on anything short.
class Reader {
public:
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}
    bool Tag(const char* tag) {
        std::size_t length = std::strlen(tag);
        if (bytes_.size() - at_ < length || bytes_.compare(at_, length, tag) != 0) return false;
        at_ += length;
        return true;
    }
    bool Number(uint32_t& value) {
        if (bytes_.size() - at_ < 4) return false;
        value = 0;
        // The step through unsigned char keeps a byte of 0x80 or more from being sign-extended
        // over the higher bits. The bytes 4E 04 00 00 give 0x44E, which is 1102.
        for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
        at_ += 4;
        return true;
    }
    bool Bytes(std::size_t length, std::string& out) {
        // Compares with what is left instead of adding length to at_, a sum that could wrap. at_
        // never passes the size, so the subtraction cannot.
        if (bytes_.size() - at_ < length) return false;
        out.assign(bytes_, at_, length);
        at_ += length;
        return true;
    }
    bool AtEnd() const { return at_ == bytes_.size(); }

private:
    const std::string& bytes_;
    std::size_t at_ = 0;
};

}  // namespace

std::unique_ptr<LanguageModule> LanguageModule::Load(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return nullptr;
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Reader reader(bytes);
    uint32_t count = 0, flags = 0;
    if (!reader.Tag(kTag) || !reader.Number(count) || !reader.Number(flags)) return nullptr;
    auto module = std::unique_ptr<LanguageModule>(new LanguageModule);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t number = 0, length = 0;
        std::string text;
        if (!reader.Number(number) || !reader.Number(length) || !reader.Bytes(length, text)) return nullptr;
        // Find hands texts out as C strings, so one with a zero byte inside would seem to end
        // there.
        if (text.find('\0') != std::string::npos) return nullptr;
        // When a number occurs twice, the later text wins.
        module->texts_[static_cast<int>(number)] = std::move(text);
    }
    if (flags & kHasExtraAlpha) {
        std::string table;
        if (!reader.Bytes(256, table)) return nullptr;
        std::array<unsigned char, 256> letters{};
        std::memcpy(letters.data(), table.data(), 256);
        module->extraAlpha_ = letters;
    }
    if (!reader.Tag(kEndTag) || !reader.AtEnd()) return nullptr;
    return module;
}

const char* LanguageModule::Find(int number) const {
    auto it = texts_.find(number);
    // The pointer is into the module's own map and must not outlive the module.
    return it == texts_.end() ? nullptr : it->second.c_str();
}

bool WriteLanguageModule(const std::string& path, const std::vector<std::pair<int, std::string>>& texts,
                         const std::array<unsigned char, 256>* extraAlpha) {
    std::string out = kTag;
    PutNumber(out, static_cast<uint32_t>(texts.size()));
    PutNumber(out, extraAlpha ? kHasExtraAlpha : 0);
    for (const auto& [number, text] : texts) {
        PutNumber(out, static_cast<uint32_t>(number));
        PutNumber(out, static_cast<uint32_t>(text.size()));
        out += text;
    }
    if (extraAlpha) out.append(reinterpret_cast<const char*>(extraAlpha->data()), 256);
    out += kEndTag;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << out;
    // Flushing first brings out errors of buffered writes; a file that failed to open also ends as
    // false here.
    return static_cast<bool>(file.flush());
}

}  // namespace vl
