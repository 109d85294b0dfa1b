/*
 * Recognises an enciphered library by the cipher block behind its header and gives its text back
 * as plain lines. A reader keeps its file only when LocateCipherBlock accepts it; without a file
 * the line reads answer null or false. ReadLine takes the cipher position from the file position
 * and deciphers byte by byte, and the keystream block is computed again only when its number
 * changes. Callers may therefore seek between lines as they like.
 */
#include "cc_crypt.h"

#include <md5.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "cc_file.h"

namespace {

// The cipher block: u16 version (little-endian), the nonce, and a check value
// over the two that tells a cipher block from arbitrary bytes after a NUL.
constexpr int kVersionBytes = 2;
constexpr int kNonceBytes = 8;
// 16 - 2 - 8 leaves 6 bytes, so only the start of the 16-byte digest is stored and compared.
constexpr int kCheckBytes = kCipherBlockSize - kVersionBytes - kNonceBytes;

void ComputeCheck(const uint8_t* block, uint8_t* check) {
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, block, kVersionBytes + kNonceBytes);
    uint8_t digest[MD5_DIGEST_LENGTH];
    MD5Final(digest, &context);
    std::memcpy(check, digest, kCheckBytes);
}

// No key enters the check, so a file is recognised whatever key the reader holds.
bool BlockPassesCheck(const uint8_t* block) {
    const int version = block[0] | block[1] << 8;
    if (version != kCipherVersion) return false;
    uint8_t check[kCheckBytes];
    ComputeCheck(block, check);
    return std::memcmp(check, block + kVersionBytes + kNonceBytes, kCheckBytes) == 0;
}

long FileSize(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    return std::ftell(file);
}

// Finds the cipher block of an encrypted file: true with the block and the
// offset of the first enciphered byte.
bool LocateCipherBlock(std::FILE* file, uint8_t* block, long& textStart) {
    const long size = FileSize(file);
    if (size <= 0 || std::fseek(file, 0, SEEK_SET) != 0) return false;
    std::vector<char> head(kEncryptedHeaderLimit);
    const std::size_t read = std::fread(head.data(), 1, head.size(), file);
    const void* nul = std::memchr(head.data(), '\0', read);
    // Without a NUL the length is the number of bytes read. That is either the limit itself or the
    // whole file, and the next test refuses both. It also refuses a file that ends right after its
    // cipher block.
    const long headerLength = nul ? static_cast<const char*>(nul) - head.data() + 1 : static_cast<long>(read);
    if (headerLength >= kEncryptedHeaderLimit || size <= headerLength + kCipherBlockSize) return false;
    if (std::fseek(file, headerLength, SEEK_SET) != 0) return false;
    if (std::fread(block, 1, kCipherBlockSize, file) != kCipherBlockSize) return false;
    if (!BlockPassesCheck(block)) return false;
    textStart = headerLength + kCipherBlockSize;
    return true;
}

}  // namespace

bool isEncryptedFile(const char* path) {
    vl::FilePtr file = vl::OpenOnDisk(path ? path : "", "rb");
    if (!file) return false;
    uint8_t block[kCipherBlockSize];
    long textStart;
    return LocateCipherBlock(file.get(), block, textStart);
}

TMVEncrypt::TMVEncrypt(const char* path, const std::string& key) : key_(key) { OpenForReading(path); }

void TMVEncrypt::OpenForReading(const char* path) {
    vl::FilePtr file = vl::OpenOnDisk(path ? path : "", "rb");
    uint8_t block[kCipherBlockSize];
    if (!file || !LocateCipherBlock(file.get(), block, textStart_)) return;
    std::memcpy(nonce_, block + kVersionBytes, kNonceBytes);
    encrypted_ = true;
    file_ = std::move(file);
    SetPosition(textStart_);
}

long TMVEncrypt::Position() const { return file_ ? std::ftell(file_.get()) : 0; }

void TMVEncrypt::SetPosition(long offset) {
    if (file_) std::fseek(file_.get(), offset, SEEK_SET);
}

char* TMVEncrypt::ReadLine(char* buffer, int size) {
    // One byte goes to the terminator, so a buffer of 2 is the smallest that can take a character
    // and move on.
    if (!file_ || size < 2) return nullptr;
    const long start = Position();
    cipherPosition_ = start;
    // The line end shows only after deciphering, so a full buffer is read and SetPosition below
    // steps back to just behind the line. With size 512 and a 27-byte line at offset 100, up to
    // 511 bytes are read and the next read starts at 127.
    const std::size_t read = std::fread(buffer, 1, static_cast<std::size_t>(size - 1), file_.get());
    if (read == 0) return nullptr;
    std::size_t count = 0;
    while (count < read) {
        const uint8_t plain = DecipherByte(static_cast<uint8_t>(buffer[count]));
        buffer[count++] = static_cast<char>(plain);
        if (plain == '\n') break;
    }
    buffer[count] = '\0';
    SetPosition(start + static_cast<long>(count));
    return buffer;
}

bool TMVEncrypt::ReadWholeLine(std::string& line) {
    line.clear();
    char piece[512];
    for (;;) {
        const long start = Position();
        if (!ReadLine(piece, sizeof piece)) break;
        // The length comes from the two positions and not from the terminator, so a deciphered NUL
        // inside the line does not cut it short.
        line.append(piece, static_cast<std::size_t>(Position() - start));
        if (line.back() == '\n') break;
    }
    // A last line without a line feed still counts; only a read that gave no bytes at all is the
    // end.
    return !line.empty();
}

uint8_t TMVEncrypt::DecipherByte(uint8_t stored) { return stored ^ KeystreamByte(); }

uint8_t TMVEncrypt::KeystreamByte() {
    const long offset = cipherPosition_++ - textStart_;
    if (offset < 0) return 0;  // header and block are stored as they are
    // Byte 37 of the enciphered text, for example, uses byte 5 of keystream block 2.
    const long blockNumber = offset / kCipherBlockSize;
    if (blockNumber != keystreamBlock_) {
        // Written out low byte first, so the hashed bytes do not depend on the machine's byte
        // order or its size of long.
        const uint8_t number[4] = {static_cast<uint8_t>(blockNumber), static_cast<uint8_t>(blockNumber >> 8),
                                   static_cast<uint8_t>(blockNumber >> 16), static_cast<uint8_t>(blockNumber >> 24)};
        MD5_CTX context;
        MD5Init(&context);
        MD5Update(&context, reinterpret_cast<const uint8_t*>(key_.data()), key_.size());
        MD5Update(&context, nonce_, kNonceBytes);
        MD5Update(&context, number, sizeof number);
        MD5Final(keystream_, &context);
        keystreamBlock_ = blockNumber;
    }
    return keystream_[offset % kCipherBlockSize];
}
