/*
 * Tests the sealing of text with a stored key and the lookup of sales contacts. Sealing goes
 * through Bridge::handle as JSON, and the key lives in the fake platform's secrets, so a test can
 * swap, hide or count it between calls. A contact lookup answers null at once; its result comes
 * later, when the test completes the recorded HTTP request and then runs the fake main queue.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <simdjson.h>

#include <thread>

#include "bridge/bridge.h"
#include "fake_platform.h"
#include "tab/tab.h"
#include "text/base64.h"

namespace velto {
namespace {

const std::pair<std::string, std::string> keyItem{"com.tumo.velto.keep", "key"};

class ProtectionTest : public ::testing::Test {
 protected:
  std::string protect(const std::string& text) {
    return value(bridge.handle(R"(["protect", [)" + quoted(text) + "]]"));
  }
  std::string unprotect(const std::string& text) {
    return value(bridge.handle(R"(["unprotect", [)" + quoted(text) + "]]"));
  }
  static std::string quoted(const std::string& text) {
    std::string out;
    json::appendString(out, text);
    return out;
  }
  // Takes the one string out of a reply such as ["text"]. simdjson's error code reads as true on
  // failure, hence EXPECT_FALSE. The view points into memory the parser owns, so it is copied
  // before the parser goes.
  static std::string value(const std::string& reply) {
    simdjson::dom::parser parser;
    std::string_view text;
    EXPECT_FALSE(parser.parse(reply).at(0).get_string().get(text)) << reply;
    return std::string(text);
  }
  fakes::FakePlatform fake;
  // Declared after `fake` because members are built in order and the bridge needs the platform.
  // These commands work with no page behind the bridge.
  Bridge bridge{std::weak_ptr<Page>(), fake.platform};
};

TEST_F(ProtectionTest, RoundTripsWithFreshNoncesAndExactLengths) {
  const std::string empty = protect("");
  // A 12-byte nonce and a 16-byte tag surround the ciphertext, so empty text seals to 28 bytes,
  // which base64 pads to 40 characters.
  EXPECT_EQ(empty.size(), 40u);
  EXPECT_EQ(unprotect(empty), "");
  const std::string hundred(100, 'h');
  // 100 + 28 = 128 bytes, or 43 base64 groups of 4 characters: 172.
  EXPECT_EQ(protect(hundred).size(), 172u);
  const std::string text = "Zoë says 👋 — \"quoted\"\n";
  const std::string first = protect(text), second = protect(text);
  EXPECT_NE(first, second);
  EXPECT_EQ(unprotect(first), text);
  EXPECT_EQ(unprotect(second), text);
  EXPECT_EQ(fake.secrets.items.at(keyItem).size(), 32u);
  EXPECT_EQ(fake.secrets.adds, 1);
}

// Any change to nonce, ciphertext or tag makes the text fail to open.
TEST_F(ProtectionTest, TamperingWithAnyRegionFails) {
  const std::string sealed = protect("secret value");
  auto box = *base64::decode(sealed);
  // The box is 40 bytes: nonce 0 to 11, ciphertext 12 to 23, tag 24 to 39. The indexes touch both
  // ends of the nonce and tag, and the start and middle of the ciphertext.
  for (std::size_t i : {std::size_t{0}, std::size_t{11}, std::size_t{12}, std::size_t{20},
                        box.size() - 16, box.size() - 1}) {
    auto altered = box;
    altered[i] ^= 0x01;
    EXPECT_EQ(unprotect(base64::encode(altered.data(), altered.size())), "") << i;
  }
  std::string flipped = sealed;
  // Swapping in another base64 letter keeps the text decodable, so it is the authentication that
  // must refuse it.
  flipped[5] = flipped[5] == 'A' ? 'B' : 'A';
  EXPECT_EQ(unprotect(flipped), "");
  // 27 bytes is one short of nonce plus tag, so there is no room even for an empty ciphertext.
  const auto shortBox = std::vector<unsigned char>(box.begin(), box.begin() + 27);
  for (const std::string& bad :
       {std::string("not base64!"), sealed + "\n", std::string(" ") + sealed,
        base64::encode(shortBox.data(), shortBox.size()), std::string("")})
    EXPECT_EQ(unprotect(bad), "") << bad;
  EXPECT_EQ(unprotect(sealed), "secret value");
}

TEST_F(ProtectionTest, AnotherKeyCannotOpen) {
  const std::string sealed = protect("value");
  fake.secrets.items[keyItem] = std::vector<unsigned char>(32, 7);
  EXPECT_EQ(unprotect(sealed), "");
}

TEST_F(ProtectionTest, StoredKeyIsNeverReplaced) {
  fake.secrets.items[keyItem] = std::vector<unsigned char>(32, 1);
  const std::string sealed = protect("x");
  fake.secrets.available = false;  // locked or gone
  // An unreadable key must not count as a missing one: making a new key here would leave earlier
  // sealed text unopenable.
  EXPECT_EQ(protect("y"), "");
  EXPECT_EQ(unprotect(sealed), "");
  fake.secrets.available = true;
  EXPECT_EQ(fake.secrets.items.at(keyItem), std::vector<unsigned char>(32, 1));
  EXPECT_EQ(fake.secrets.adds, 0);
  EXPECT_EQ(unprotect(sealed), "x");
}

TEST_F(ProtectionTest, FirstUnprotectCreatesTheKey) {
  EXPECT_EQ(unprotect("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"), "");
  ASSERT_EQ(fake.secrets.items.count(keyItem), 1u);
  EXPECT_EQ(unprotect(protect("after")), "after");
}

TEST_F(ProtectionTest, KeysAesCannotUseGiveNothing) {
  // AES takes keys of 16, 24 or 32 bytes, so 31 bytes must give an empty reply.
  fake.secrets.items[keyItem] = std::vector<unsigned char>(31, 1);
  EXPECT_EQ(protect("x"), "");
  fake.secrets.items[keyItem] = std::vector<unsigned char>(16, 1);  // AES-128 still opens
  EXPECT_EQ(unprotect(protect("short key")), "short key");
}

// Plaintext that is not UTF-8 is no text: sealed by another program, it opens to nothing.
TEST_F(ProtectionTest, NonTextPlaintextGivesNothing) {
  const std::vector<unsigned char> key(32, 9);
  fake.secrets.items[keyItem] = key;
  const unsigned char nonce[12] = {};
  const unsigned char plain[] = {0xff, 0xfe};
  // Nonce, two bytes of ciphertext, then the tag. The zeroed start already equals the nonce, so it
  // needs no copying.
  unsigned char box[12 + 2 + 16] = {};
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int length = 0;
  EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key.data(), nonce);
  EVP_EncryptUpdate(context, box + 12, &length, plain, 2);
  // GCM writes no more ciphertext here, but the tag can be read only after this call; it then
  // fills the last 16 bytes.
  EVP_EncryptFinal_ex(context, box + 14, &length);
  EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, box + 14);
  EVP_CIPHER_CTX_free(context);
  EXPECT_EQ(unprotect(base64::encode(box, sizeof box)), "");
}

class ContactTest : public ::testing::Test {
 protected:
  fakes::FakePlatform fake;
};

TEST_F(ContactTest, BuildsTheLookupAddressAndRequiresHttps) {
  Bridge bridge(std::weak_ptr<Page>(), fake.platform);
  // Only the first three bases pass: slashes are trimmed from both ends, and the scheme must be
  // lower-case https. The reply is null either way, so the recorded requests show which ones got
  // through.
  for (const char* base : {"https://example.com", "https://example.com/", "//https://example.com//",
                           "http://example.com", "HTTPS://example.com", "example.com", "",
                           "https://exa mple.com", "ftp://x"})
    EXPECT_EQ(bridge.handle(std::string(R"(["fetchContact", [")") + base + "\"]]"), "[null]");
  ASSERT_EQ(fake.http.requests.size(), 3u);
  for (const auto& request : fake.http.requests) {
    EXPECT_EQ(request.url, "https://example.com/api/branding");
    EXPECT_EQ(request.timeoutSeconds, 5);
    EXPECT_EQ(request.bodyLimit, 524288u);
  }
}

TEST(ContactResultTest, KeepsOnlyUsableBrandingDocuments) {
  const auto result = [](long status, std::string body) {
    return contactResult(Http::Response{status, std::move(body)});
  };
  // A field that is missing or not text becomes an empty string, and unknown fields are dropped.
  EXPECT_EQ(result(200, R"({"salesEmail":"x1","salesPhone":5,"other":true})"),
            std::optional<std::string>(R"({"email":"x1","phone":"","address":""})"));
  EXPECT_EQ(
      result(200, R"({"salesEmail":"a\"b","salesPhone":"+1 555","salesAddress":"1 Road\nTown"})"),
      std::optional<std::string>(R"({"email":"a\"b","phone":"+1 555","address":"1 Road\nTown"})"));
  EXPECT_EQ(result(200, "{}"),
            std::optional<std::string>(R"({"email":"","phone":"","address":""})"));
  EXPECT_FALSE(result(404, R"({"salesEmail":"x"})"));
  EXPECT_FALSE(result(201, "{}"));
  EXPECT_FALSE(result(200, "[]"));
  EXPECT_FALSE(result(200, "\"text\""));
  EXPECT_FALSE(result(200, "not json"));
  EXPECT_FALSE(result(200, ""));
  // The opening takes 15 characters and the ending 2, so the body is exactly 524288 bytes, the
  // bodyLimit of the request, and is refused.
  std::string big = R"({"salesEmail":")" + std::string(524288 - 17, 'e') + "\"}";
  ASSERT_EQ(big.size(), 524288u);
  EXPECT_FALSE(result(200, big));
  // Removes one 'e' from inside the value: 524287 bytes of valid JSON pass.
  big.erase(20, 1);
  EXPECT_TRUE(result(200, big));
  EXPECT_FALSE(contactResult(std::nullopt));
}

TEST_F(ContactTest, DeliversEachResultToTheTabThatAskedWhileItLives) {
  auto tab = std::make_shared<Tab>(fake.platform, false);
  auto& web = static_cast<fakes::FakeWebView&>(*tab->web);
  tab->bridge().handle(R"(["fetchContact", ["https://one.example"]])");
  tab->bridge().handle(R"(["fetchContact", ["https://two.example"]])");
  ASSERT_EQ(fake.http.requests.size(), 2u);
  // Completions come on worker threads, in any order.
  std::thread second([&] {
    fake.http.requests[1].done(Http::Response{200, R"({"salesEmail":"two"})"});
  });
  second.join();
  std::thread first([&] {
    fake.http.requests[0].done(Http::Response{200, R"({"salesEmail":"one"})"});
  });
  first.join();
  fake.mainQueue.runPending();
  fake.mainQueue.runPending();
  // The second lookup finished first, so its script runs first. The JSON goes in as a quoted
  // JavaScript string, which is why its quotes are escaped.
  EXPECT_EQ(
      web.evaluated,
      (std::vector<std::string>{
          R"(window.onSalesContact && onSalesContact("{\"email\":\"two\",\"phone\":\"\",\"address\":\"\"}"))",
          R"(window.onSalesContact && onSalesContact("{\"email\":\"one\",\"phone\":\"\",\"address\":\"\"}"))"}));

  tab->bridge().handle(R"(["fetchContact", ["https://late.example"]])");
  tab.reset();
  fake.mainQueue.runPending();
  fake.http.requests[2].done(Http::Response{200, R"({"salesEmail":"late"})"});
  fake.mainQueue.runPending();  // the tab is gone: nothing to deliver to, nothing crashes
}

// Lookups still running are bounded; a finished one, whatever its answer, frees its room.
TEST_F(ContactTest, RunningLookupsStopAtTheirBound) {
  Bridge bridge(std::weak_ptr<Tab>(), fake.platform);
  for (int i = 0; i < 40; ++i) bridge.handle(R"(["fetchContact", ["https://example.com"]])");
  ASSERT_EQ(fake.http.requests.size(), 16u);
  // The place is given back on the main queue, not in the completion itself, so the next request
  // is still refused until runPending.
  fake.http.requests[0].done(std::nullopt);
  bridge.handle(R"(["fetchContact", ["https://example.com"]])");
  EXPECT_EQ(fake.http.requests.size(), 16u) << "counted down before the main thread heard";
  fake.mainQueue.runPending();
  // One place is free: the first call takes it and the second is refused, so 16 recorded requests
  // become 17.
  bridge.handle(R"(["fetchContact", ["https://example.com"]])");
  bridge.handle(R"(["fetchContact", ["https://example.com"]])");
  EXPECT_EQ(fake.http.requests.size(), 17u);
  for (std::size_t i = 1; i < fake.http.requests.size(); ++i)
    fake.http.requests[i].done(std::nullopt);
  fake.mainQueue.runPending();
}

}  // namespace
}  // namespace velto
