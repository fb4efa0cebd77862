#include "bridge/bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include "fake_platform.h"

namespace velto {
namespace {

struct EnvelopeCase {
  const char* label;
  std::string envelope;
  std::string reply;
  friend void PrintTo(const EnvelopeCase& c, std::ostream* out) { *out << c.envelope; }
};

class EnvelopeTest : public ::testing::TestWithParam<EnvelopeCase> {
 protected:
  fakes::FakePlatform fake;
  Bridge bridge{std::weak_ptr<Page>(), fake.platform};
};

TEST_P(EnvelopeTest, Replies) {
  EXPECT_EQ(bridge.handle(GetParam().envelope), GetParam().reply);
}

INSTANTIATE_TEST_SUITE_P(
    Envelopes, EnvelopeTest,
    ::testing::Values(
        EnvelopeCase{"call", R"(["platform", []])", R"(["mac"])"},
        EnvelopeCase{"with_arguments", R"(["platform", [1, "x", null]])", R"(["mac"])"},
        EnvelopeCase{"name_only", R"(["platform"])", "[null]"},
        EnvelopeCase{"arguments_last", R"(["platform", 5, []])", R"(["mac"])"},
        EnvelopeCase{"arguments_not_last", R"(["platform", [], 5])", "[null]"},
        EnvelopeCase{"empty_array", "[]", "[null]"}, EnvelopeCase{"object", "{}", "[null]"},
        EnvelopeCase{"object_shaped_call", R"({"0": "platform", "1": []})", "[null]"},
        EnvelopeCase{"name_not_text", "[1, []]", "[null]"},
        EnvelopeCase{"name_is_array", R"([["platform"], []])", "[null]"},
        EnvelopeCase{"fragment", R"("platform")", "[null]"},
        EnvelopeCase{"number_fragment", "5", "[null]"}, EnvelopeCase{"empty_text", "", "[null]"},
        EnvelopeCase{"not_json", "platform()", "[null]"},
        EnvelopeCase{"trailing_garbage", R"(["platform", []] x)", "[null]"},
        EnvelopeCase{"trailing_comma", R"(["platform", [],])", "[null]"},
        EnvelopeCase{"single_quotes", "['platform', []]", "[null]"},
        EnvelopeCase{"invalid_utf8", "[\"platform\", [\"\xff\"]]", "[null]"},
        EnvelopeCase{"other_case", R"(["Platform", []])", "[null]"},
        EnvelopeCase{"unknown_name", R"(["format", []])", "[null]"},
        EnvelopeCase{"name_with_suffix", R"(["platform ", []])", "[null]"},
        EnvelopeCase{"version", R"(["version", []])", R"(["1.2.3"])"},
        EnvelopeCase{"white_space", " \n[ \"platform\" ,\t[ ] ] ", R"(["mac"])"}),
    [](const auto& info) { return std::string(info.param.label); });

// The readers make a call with missing or mistyped arguments proceed instead of failing.
TEST(ArgsTest, ReadsTextAndNumbersByPosition) {
  CallDecoder decoder;
  const auto call =
      decoder.decode(R"(["x", ["a", 5, true, false, null, [1], {"k": 1}, "7", -2.5]])");
  ASSERT_TRUE(call);
  const Args& a = call->args;
  EXPECT_EQ(call->name, "x");
  EXPECT_EQ(a.s(0), "a");
  EXPECT_EQ(a.n(0), 0);
  EXPECT_EQ(a.s(1), "");
  EXPECT_EQ(a.n(1), 5);
  EXPECT_EQ(a.n(2), 1);
  EXPECT_EQ(a.n(3), 0);
  EXPECT_EQ(a.s(2), "");
  EXPECT_EQ(a.s(4), "");
  EXPECT_EQ(a.n(4), 0);
  EXPECT_EQ(a.s(5), "");
  EXPECT_EQ(a.n(6), 0);
  EXPECT_EQ(a.s(7), "7");
  EXPECT_EQ(a.n(7), 0);
  EXPECT_EQ(a.n(8), -2.5);
  EXPECT_EQ(a.s(9), "");
  EXPECT_EQ(a.n(9), 0);
  EXPECT_EQ(a.s(-1), "");
  EXPECT_EQ(a.n(-1), 0);
}

// Page scripts write numbers past 64-bit integers as long digit runs; they are still numbers.
TEST(ArgsTest, ReadsWideIntegersAsNumbers) {
  CallDecoder decoder;
  const auto call = decoder.decode(
      R"(["x", [18446744073709552000, "12345678901234567890", -99999999999999999999, 1.5e300]])");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->args.n(0), 18446744073709552000.0);
  EXPECT_EQ(call->args.s(1), "12345678901234567890");
  EXPECT_EQ(call->args.n(2), -99999999999999999999.0);
  EXPECT_EQ(call->args.n(3), 1.5e300);
  EXPECT_FALSE(decoder.decode(R"(["x", [1e400]])"));
  EXPECT_FALSE(decoder.decode(R"(["x", [0123]])"));
}

TEST(ArgsTest, CarriesLargeTextAndEscapes) {
  CallDecoder decoder;
  const std::string chunk(1'400'000, 'A');
  // Texts may be read in place, so the envelope outlives the call.
  const std::string envelope = R"(["saveAppend", ["id\n\u00e9", ")" + chunk + R"("]])";
  const auto call = decoder.decode(envelope);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->args.s(0), "id\n\xc3\xa9");
  EXPECT_EQ(call->args.s(1), chunk);
  // Read where it stands, not copied.
  EXPECT_GE(call->args.s(1).data(), envelope.data());
  EXPECT_LE(call->args.s(1).data() + chunk.size(), envelope.data() + envelope.size());
}

// What a decoded call reads as, to compare two decodings.
std::string described(const std::optional<Call>& call) {
  if (!call) return "<none>";
  std::string out = std::string(call->name) + "|";
  for (int i = 0; i < 6; ++i)
    out += std::string(call->args.s(i)) + "|" + std::to_string(call->args.n(i)) + "|";
  return out;
}

// A long plain text in last place is read in place; every envelope must decode exactly as
// when the same text carries an escape (which is read the long way round).
TEST(ArgsTest, LongLastTextsDecodeAsTheParserReadsThem) {
  const std::string plain = "Q ,:[]{}=-x UJD+/==" + std::string(6000, 'A') + std::string(100, '7');
  const auto with = [&](std::size_t at, const std::string& inside) {
    return plain.substr(0, at) + inside + plain.substr(at);
  };
  // Texts that are not plain throughout: read by the parser either way.
  const std::string texts[] = {plain,
                               with(3000, "\xc3\xa9"),
                               with(5000, "\t"),
                               with(2000, "\\\""),
                               with(6010, "\\n"),
                               with(plain.size(), "\\\\")};
  const std::string cases[] = {
      R"(["saveAppend", ["id", "@"]])",
      R"(["saveAppend", ["id", "@"] ])",
      R"(["saveAppend",["id","@",5,true,null,[],{}]])",
      R"(["@", []])",
      R"(["@", 5, []])",
      R"(["x", "@", []])",
      R"(["x", ["a", ["@"]]])",
      R"(["x", ["a", {"k": "@"}]])",
      R"(["x", ["a", {"@": 1}]])",
      R"(["x", [18446744073709552000, "@"]])",
      R"(["x", ["a\"@"]])",
      R"(["x", ["a\\"@"]])",
      R"(["x", ["a\\", "@"]])",
      R"(["x", ["a" "@"]])",
      R"(["x", ["a", "@"])",
      R"(["x", ["a", "@"]] "@")",
      R"(["x", ["a", "@"]] x)",
      R"(["x", ["\u00e9", "@"]])",
      "[\"x\", [\"\xff\", \"@\"]]",
      R"(["x", [1e400, "@"]])",
      R"(["x", [01, "@"]])",
      R"(["x", [tru, "@"]])",
      R"(["x", ["@"]])",
  };
  CallDecoder fast, slow;
  for (const std::string& text : texts) {
    for (const std::string& shape : cases) {
      const std::size_t at = shape.rfind('@');
      std::string withText = shape, withEscape = shape;
      withText.replace(at, 1, text);
      withEscape.replace(at, 1, "\\u0051" + text.substr(1));
      EXPECT_EQ(described(fast.decode(withText)), described(slow.decode(withEscape))) << shape;
    }
  }
}

TEST(ShimTest, IsTheExactScript) {
  const std::string_view expected =
      R"((function () {
  var names = ['platform','version','deviceName','language','deviceCode','machineId','keepAwake','getClipboard','setClipboard','open','fetchContact','dragWindow',
    'protect','unprotect','saveBegin','saveAppend','saveEnd','addFolder','listFolder','fileSize','readFile','makeFolder','deleteDoc','renameDoc','saveIntoBegin',
    'askNotifications','notify','touchAllowed','screenAllowed','openTouchSettings','openScreenSettings','openFolder','reveal','restart','newTab','startShare','stopShare','shareSize','shareFrameDone','remoteInput','exit'];
  var a = {};
  names.forEach(function (n) {
    a[n] = function () { var r = window.prompt('velto', JSON.stringify([n, Array.prototype.slice.call(arguments)])); return r === null ? undefined : JSON.parse(r)[0]; };
  });
  window.AndroidApp = a;
})();)";
  EXPECT_EQ(Bridge::shim, expected);
  EXPECT_EQ(Bridge::shim.size(), 813u);
  EXPECT_EQ(std::count(Bridge::shim.begin(), Bridge::shim.end(), '\n'), 9);
}

// No method may exist on one side only.
TEST(ShimTest, ListsExactlyTheCommandsTheBridgeAnswers) {
  const std::string shim(Bridge::shim);
  const std::string list = shim.substr(shim.find('['), shim.find(']') - shim.find('['));
  std::set<std::string> shimNames;
  const std::regex quoted("'([A-Za-z]+)'");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), quoted);
       it != std::sregex_iterator(); ++it)
    shimNames.insert((*it)[1]);
  std::set<std::string> bridgeNames;
  for (auto name : Bridge::commandNames()) bridgeNames.emplace(name);
  EXPECT_EQ(shimNames.size(), 41u);
  EXPECT_EQ(shimNames, bridgeNames);
}

// Without arguments, a page or a share to act on, commands answer their neutral value.
TEST(BridgeTest, CommandsWithoutEffectReplyTheirNeutralValue) {
  fakes::FakePlatform fake;
  Bridge bridge(std::weak_ptr<Page>(), fake.platform);
  const std::pair<const char*, const char*> cases[] = {
      {"saveAppend", "[false]"}, {"listFolder", R"(["[]"])"}, {"fileSize", "[-1]"},
      {"readFile", R"([""])"},   {"shareSize", R"(["0,0"])"}, {"remoteInput", "[null]"},
      {"startShare", "[null]"},  {"addFolder", "[null]"},     {"fetchContact", "[null]"},
  };
  for (const auto& [name, reply] : cases)
    EXPECT_EQ(bridge.handle(std::string(R"([")") + name + R"(", []])"), reply) << name;
}

TEST(BridgeTest, EmptyViewWithoutDataRepliesNull) {
  fakes::FakePlatform fake;
  Bridge bridge(std::weak_ptr<Page>(), fake.platform);
  EXPECT_EQ(bridge.handle(std::string_view()), "[null]");
}

TEST(BridgeTest, ExitEndsTheApplicationDuringTheCall) {
  fakes::FakePlatform fake;
  Bridge bridge(std::weak_ptr<Page>(), fake.platform);
  bridge.handle(R"(["exit", []])");
  EXPECT_EQ(fake.application.terminations(), 1);
}

}  // namespace
}  // namespace velto
