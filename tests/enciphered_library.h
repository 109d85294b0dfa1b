// Writes an enciphered copy of a plain file, framed as cc_crypt.h describes
// (header text, CR LF, NUL, the cipher block, the text XORed with the MD5
// keystream), for tests of the readers of such libraries. The program reads
// these files only; the writer is kept beside the tests and follows the
// framing on its own, so that it also checks the reader against it.
#pragma once
#include <md5.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cc_crypt.h"

// Puts the copy beside the plain file, under its name with the new extension
// (its dot may be given or not); answers the copy's path.
inline std::string WriteEncipheredCopy(const std::string& plainPath, const std::string& key,
                                       const std::string& newExtension, const std::string& headerText) {
    std::ifstream plainFile(plainPath, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(plainFile), std::istreambuf_iterator<char>()};

    // u16 version, a nonce of 8 bytes, and 6 bytes of MD5 over the two.
    uint8_t block[kCipherBlockSize] = {static_cast<uint8_t>(kCipherVersion), static_cast<uint8_t>(kCipherVersion >> 8),
                                       0x5A, 0x01, 0xC3, 0x77, 0x10, 0xEE, 0x42, 0x9B};
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, block, 10);
    uint8_t digest[MD5_DIGEST_LENGTH];
    MD5Final(digest, &context);
    std::memcpy(block + 10, digest, kCipherBlockSize - 10);

    // Byte i of the text is XORed with byte i % 16 of MD5(key, nonce, i / 16).
    uint8_t keystream[MD5_DIGEST_LENGTH];
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i % kCipherBlockSize == 0) {
            const uint32_t number = static_cast<uint32_t>(i / kCipherBlockSize);
            const uint8_t numberBytes[4] = {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                                            static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)};
            MD5Init(&context);
            MD5Update(&context, reinterpret_cast<const uint8_t*>(key.data()), key.size());
            MD5Update(&context, block + 2, 8);
            MD5Update(&context, numberBytes, sizeof numberBytes);
            MD5Final(keystream, &context);
        }
        text[i] = static_cast<char>(static_cast<uint8_t>(text[i]) ^ keystream[i % kCipherBlockSize]);
    }

    const std::string dot = newExtension.starts_with('.') ? "" : ".";
    const std::string copyPath = std::filesystem::path(plainPath).replace_extension(dot + newExtension).string();
    std::ofstream copy(copyPath, std::ios::binary | std::ios::trunc);
    copy << headerText << "\r\n" << '\0';
    copy.write(reinterpret_cast<const char*>(block), sizeof block);
    copy << text;
    return copyPath;
}
