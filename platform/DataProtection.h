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
// every time). A key file that cannot serve as this user's key (not exactly one key long, readable by
// others, owned by another user, not a plain file) is moved aside under a new name, kept for the user,
// and a new key is made; the log says so. Throws std::runtime_error when no key can be read or made;
// the message never holds the password.
std::string ProtectPassword(const std::string& password);

// The password from its stored form. A value without ProtectedPrefix was written in clear by an older
// version and is returned unchanged (the next save protects it). A protected value that does not
// decrypt (another user's file, a lost key, a key file refused as above, a damaged value) gives the
// empty password. Reading never creates, moves or changes the key file.
std::string UnprotectPassword(const std::string& stored);

bool IsProtectedPassword(const std::string& stored);

// Why the key file cannot serve as this user's key, or empty when it can or does not exist yet.
std::string KeyFileProblem(const std::string& path);

} // namespace oru
