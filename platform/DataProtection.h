#pragma once

#include <string>

namespace oru {

// Per-user protection of stored passwords: libsodium secretbox under a random key that only this user
// can read, kept in a file of the user's private config folder and created at first use. A protected
// value is ProtectedPrefix followed by base64 of nonce and cipher text, so it fits on one ini line.

inline constexpr char ProtectedPrefix[] = "orupw1:";

// The key file used: the one set by SetDataProtectionKeyFile, else "Oru/wimblo.key" in the user's
// config folder.
std::string DataProtectionKeyFile();
// Points the protection at another key file (tests, portable installs); empty restores the default.
void SetDataProtectionKeyFile(const std::string& path);

// The stored form of a password: empty for an empty password, else the protected value (a fresh nonce
// every time). Throws std::runtime_error when the key file cannot be created or read; the message never
// holds the password.
std::string ProtectPassword(const std::string& password);

// The password from its stored form. A value without ProtectedPrefix was written in clear by an older
// version and is returned unchanged (the next save protects it). A protected value that does not
// decrypt (another user's file, a lost key, a damaged value) gives the empty password.
std::string UnprotectPassword(const std::string& stored);

bool IsProtectedPassword(const std::string& stored);

} // namespace oru
