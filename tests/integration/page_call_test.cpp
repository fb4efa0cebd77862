// Calls of a fixed function with a text argument, the page events' way for large texts,
// through a real web view.
#include <gtest/gtest.h>

#include <string>

#include "desktop_support.h"
#include "host_page.h"

namespace velto::testing {
namespace {

class PageCallTest : public HostPageTest {
 protected:
  WebView& web() { return *mainTab().web; }
  // What the page has seen so far, as JSON.
  std::string seen() { return evaluate(mainTab(), "window.seen"); }
};

TEST_F(PageCallTest, CallsAndScriptsReachThePageInTheOrderSent) {
  web().evaluateJavaScript("window.seen = ['script 1']");
  web().callFunction("seen.push('call ' + text)", "text", "2");
  web().evaluateJavaScript("seen.push('script 3')");
  web().callFunction("seen.push('call ' + text)", "text", "4");
  // `?.` lets the poll run before the first script has created the array.
  ASSERT_TRUE(spinUntil([&] { return evaluate(mainTab(), "window.seen?.length") == "4"; }));
  EXPECT_EQ(seen(), R"(["script 1","call 2","script 3","call 4"])");
}

TEST_F(PageCallTest, TheArgumentArrivesAsTheExactText) {
  const std::string texts[] = {
      "",
      R"(it's "quoted" \ back\slashed')",
      "line\nbreak\r\ttab \u2028 \u00e9\u4e2d\U0001F600 </script><!--",
      repeat("QUJD", 1 << 19),
  };
  for (const auto& text : texts) {
    // Clears the previous round's text, which would otherwise end the wait at once. The empty text
    // still ends it, since '' !== null.
    web().evaluateJavaScript("window.seen = null");
    web().callFunction("seen = text", "text", text);
    ASSERT_TRUE(spinUntil([&] { return evaluate(mainTab(), "window.seen !== null") == "true"; }));
    // Compared inside the page, so only a boolean comes back; the last text is 4 * 524288 =
    // 2097152 characters long, hence the shortened failure message.
    EXPECT_EQ(evaluate(mainTab(), "seen === " + jsString(text)), "true") << text.substr(0, 40);
  }
}

TEST_F(PageCallTest, AGuardedCallOfAMissingFunctionDoesNothing) {
  web().evaluateJavaScript("window.seen = []; window.onerror = () => seen.push('error')");
  // The `window.` lookup yields undefined and stops the `&&`; a bare onNothing would throw a
  // ReferenceError and reach onerror.
  web().callFunction("window.onNothing && onNothing(text)", "text", "x");
  web().callFunction("seen.push(text)", "text", "after");
  ASSERT_TRUE(spinUntil([&] { return evaluate(mainTab(), "window.seen.length") == "1"; }));
  EXPECT_EQ(seen(), R"(["after"])");
}

TEST_F(PageCallTest, TextThatIsNotUtf8IsNotDelivered) {
  web().evaluateJavaScript("window.seen = []");
  web().callFunction("seen.push(text)", "text", "bad \xff byte");
  // The explicit length 12 keeps the text whole; built from the literal alone, it would end before
  // the NUL, after 4 characters.
  web().callFunction("seen.push(text)", "text", std::string("nul \0 inside", 12));
  // Sent last: as calls arrive in order, its arrival as the sole entry shows the two before it
  // were dropped, not merely late.
  web().callFunction("seen.push(text)", "text", "good");
  ASSERT_TRUE(spinUntil([&] { return evaluate(mainTab(), "window.seen.length") == "1"; }));
  EXPECT_EQ(seen(), R"(["good"])");
}

}  // namespace
}  // namespace velto::testing
