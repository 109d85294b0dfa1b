// Encrypted library files. A library may be delivered enciphered, so that it
// compiles and its functions can be described in help while its text is not
// readable. Such a file is
//   header text, CR LF, NUL   readable; at most 4099 bytes with the NUL
//   cipher block              16 bytes: u16 version, 8-byte nonce, 6-byte check
//   enciphered text           one stored byte for each plain byte, in order
// The cipher XORs each byte with a keystream whose 16-byte block number n (n
// counted from the start of the enciphered text) is MD5(key, nonce, n). Any
// position can thus be deciphered at once, without reading what lies before.
//
// This is obfuscation that keeps the text from casual reading, not
// protection: the key is a setting that every installation shares.
#pragma once
#include <cstdint>
#include <string>

#include "diskpath.h"

inline constexpr int kCipherBlockSize = 16;
// The header text, its CR LF and its NUL must end before this offset.
inline constexpr int kEncryptedHeaderLimit = 4100;
inline constexpr int kCipherVersion = 1;  // the one version this cipher writes and reads

// True when the file is framed as described above and its cipher block checks
// out. Only the file itself decides the answer.
bool isEncryptedFile(const char* path);

// The deciphering reader of an encrypted file. The program only reads such
// files; they are made elsewhere.
class TMVEncrypt {
public:
    // Reading. When the file is encrypted it is opened and positioned at its
    // enciphered text; otherwise nothing is opened and callers read the file
    // themselves.
    TMVEncrypt(const char* path, const std::string& key);
    virtual ~TMVEncrypt() = default;
    TMVEncrypt(const TMVEncrypt&) = delete;
    TMVEncrypt& operator=(const TMVEncrypt&) = delete;

    // The file is an encrypted file opened for reading (also when the opening
    // itself failed; ReadLine then answers null).
    bool IsEncrypted() const { return encrypted_; }

    // The offset in the stored file where the next read starts.
    long Position() const;
    void SetPosition(long offset);

    // Deciphers the stored bytes from the position on, up to and including the
    // first line feed and at most size - 1 bytes, into the buffer (terminated)
    // and leaves the position after them. Null at the end of the file.
    virtual char* ReadLine(char* buffer, int size);
    // The next line whole, its line end included; false at the end of the file.
    bool ReadWholeLine(std::string& line);
    // One byte at the cipher position, which then moves on by one.
    virtual uint8_t DecipherByte(uint8_t stored);

private:
    using Block = uint8_t[kCipherBlockSize];

    void OpenForReading(const char* path);
    uint8_t KeystreamByte();

    vl::FilePtr file_;
    bool encrypted_ = false;
    std::string key_;
    uint8_t nonce_[8] = {};
    long textStart_ = 0;      // offset of the first enciphered byte
    long cipherPosition_ = 0; // offset of the byte the cipher works on next
    long keystreamBlock_ = -1;
    Block keystream_ = {};
};
