/*
 * Encrypts short texts with AES-GCM and carries them as Base64. Locking fetches the key, seals the
 * text under a new nonce and encodes the box; unlocking runs the same steps backwards. The key is
 * read from the secret store on each call and is not kept in the object. Every failure on the way
 * ends as an empty string.
 */
#include "bridge/protection.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "text/base64.h"

namespace velto {

namespace {

constexpr std::size_t nonceLength = 12;
constexpr std::size_t tagLength = 16;
// Applies to newly made keys only; a stored key may also have 16 or 24 bytes.
constexpr std::size_t keyLength = 32;
// Fixed for good: it is how the key is found again.
constexpr const char* keyService = "com.tumo.velto.keep";
constexpr const char* keyAccount = "key";

using Cipher = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
using Bytes = std::vector<unsigned char>;

// AES-GCM takes 128-, 192- and 256-bit keys; a stored key of another length cannot be used.
const EVP_CIPHER* gcmFor(std::size_t keySize) {
  switch (keySize) {
    case 16:
      return EVP_aes_128_gcm();
    case 24:
      return EVP_aes_192_gcm();
    case 32:
      return EVP_aes_256_gcm();
    default:
      return nullptr;
  }
}

// Returns a null context on any failure, which both callers test before use. The order matters:
// the cipher is chosen first, then the nonce length is set, and only then are key and nonce
// loaded.
Cipher cipherFor(const Bytes& key, const unsigned char* nonce, bool encrypt) {
  Cipher context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  const EVP_CIPHER* gcm = gcmFor(key.size());
  if (!context || !gcm ||
      EVP_CipherInit_ex(context.get(), gcm, nullptr, nullptr, nullptr, encrypt) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceLength, nullptr) != 1 ||
      EVP_CipherInit_ex(context.get(), nullptr, nullptr, key.data(), nonce, encrypt) != 1)
    return Cipher(nullptr, &EVP_CIPHER_CTX_free);
  return context;
}

// Nonce, ciphertext and tag, in this order.
std::optional<Bytes> seal(const Bytes& key, std::string_view text) {
  // GCM ciphertext is as long as its text, so the size is known beforehand: 5 bytes of text make a
  // box of 12 + 5 + 16 = 33.
  Bytes box(nonceLength + text.size() + tagLength);
  // Each box needs its own nonce, since repeating one under the same key breaks GCM; a failed draw
  // therefore stops the sealing.
  if (RAND_bytes(box.data(), nonceLength) != 1) return std::nullopt;
  const Cipher context = cipherFor(key, box.data(), true);
  int length = 0;
  // The checks run left to right and stop at the first failure. The tag exists only once
  // encryption is finalised, so it is fetched last, into the space behind the ciphertext.
  if (!context ||
      EVP_EncryptUpdate(context.get(), box.data() + nonceLength, &length,
                        reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size())) != 1 ||
      EVP_EncryptFinal_ex(context.get(), box.data() + nonceLength + length, &length) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagLength,
                          box.data() + nonceLength + text.size()) != 1)
    return std::nullopt;
  return box;
}

std::optional<std::string> openBox(const Bytes& key, const Bytes& box) {
  // Keeps the unsigned subtraction below from wrapping. A box of exactly 28 bytes is allowed and
  // holds an empty text.
  if (box.size() < nonceLength + tagLength) return std::nullopt;
  const std::size_t size = box.size() - nonceLength - tagLength;
  const Cipher context = cipherFor(key, box.data(), false);
  std::string text(size, '\0');
  // Copied because the OpenSSL control call takes a non-const pointer and the box is const.
  Bytes tag(box.end() - tagLength, box.end());
  int length = 0;
  // The update writes plaintext before anything has been verified. The final call compares the
  // tag, so text may be returned only after it succeeds; a wrong key or a changed byte fails
  // there.
  if (!context ||
      EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(text.data()), &length,
                        box.data() + nonceLength, static_cast<int>(size)) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagLength, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(text.data()) + length,
                          &length) != 1)
    return std::nullopt;
  return text;
}

}  // namespace

Protection::Protection(SecretStore& secrets) : secrets(secrets) {}

std::optional<std::vector<unsigned char>> Protection::key() {
  auto lookup = secrets.find(keyService, keyAccount);
  if (lookup.status == SecretStore::Status::found) return std::move(lookup.secret);
  // Only a store that said "no such item" gets a new key: any other failure must leave a
  // key it may still hold untouched.
  if (lookup.status != SecretStore::Status::missing) return std::nullopt;
  Bytes fresh(keyLength);
  if (RAND_bytes(fresh.data(), keyLength) != 1) return std::nullopt;
  // The new key is handed out only once it is stored; otherwise text could be sealed with a key
  // that nobody can find again.
  if (!secrets.add(keyService, keyAccount, fresh)) return std::nullopt;
  return fresh;
}

std::string Protection::lock(std::string_view text) {
  const auto secret = key();
  if (!secret) return "";
  const auto box = seal(*secret, text);
  return box ? base64::encode(box->data(), box->size()) : "";
}

std::string Protection::unlock(std::string_view text) {
  const auto secret = key();
  if (!secret) return "";
  const auto box = base64::decode(text);
  if (!box) return "";
  const auto value = openBox(*secret, *box);
  // Text that is not UTF-8 would turn into a null reply, so it is answered with an empty string
  // here. An empty answer can also be a sealed empty text.
  return value && json::isUTF8(*value) ? *value : "";
}

json::Value Protection::protect(const Args& a) {
  return lock(a.s(0));
}

json::Value Protection::unprotect(const Args& a) {
  return unlock(a.s(0));
}

}  // namespace velto
