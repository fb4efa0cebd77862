// The bundled console page in a real host: every card's script loads from the web folder and
// starts, and host events reach the cards.
#include <gtest/gtest.h>

#include <string>

#include "host_page.h"

namespace velto::testing {
namespace {

// Loads the console page in a real tab and checks it from outside. Each test evaluates JavaScript
// in the main tab, to call a window handler as the host would or to click a control, and then
// reads what the page shows. Results come back as JSON text, so expected strings carry their own
// quotes while numbers and booleans do not. The helpers look elements up by id or selector, so
// SetUp must have loaded the page first.
class ConsolePageTest : public HostPageTest {
 protected:
  void SetUp() override {
    // A fatal failure in the base SetUp only leaves that function. The macro stops this one too,
    // so no page is asked of a host that did not come up.
    ASSERT_NO_FATAL_FAILURE(HostPageTest::SetUp());
    // The console's copy sits in the test bundle's web folder.
    ASSERT_TRUE(showPage("console/app.html",
                         "location.pathname.endsWith('/console/app.html') && "
                         "document.readyState === 'complete'"));
  }
  std::string call(const std::string& expression) { return evaluate(mainTab(), expression); }
  std::string text(const std::string& id) {
    return call("document.getElementById('" + id + "').textContent");
  }
  // The details of the event log's rows for `event`, newest first.
  std::string logged(const std::string& event) {
    // The event name goes unescaped into a single-quoted JavaScript string, so it must hold no
    // quote. The result is a JSON array, so comparing it checks the number of rows as well as
    // their text.
    return call(
        "[...document.querySelectorAll('#events-list li')].filter((row) => "
        "row.querySelector('.log-name').textContent === '" +
        event + "').map((row) => row.querySelector('.log-detail').textContent)");
  }
};

TEST_F(ConsolePageTest, EveryCardStarts) {
  // The expected number of playground options is asked of the bridge object while this table is
  // built, so a new bridge method needs no change here.
  const struct {
    const char* card;
    std::string expression;
    std::string value;
  } checks[] = {
      {"header", "document.querySelector('#bridge-status .status-text').textContent",
       "\"Bridge connected\""},
      {"header", "document.getElementById('tab-kind').textContent", "\"Main window\""},
      {"device", "document.querySelectorAll('#device-facts dt').length", "8"},
      {"device", "document.querySelector('#device-facts dd').textContent", "\"mac\""},
      {"playground", "document.querySelectorAll('#pg-method option').length",
       call("Object.keys(AndroidApp).length")},
      {"playground", "document.getElementById('pg-signature').textContent",
       "\"platform() → text\""},
      {"event log", "document.getElementById('events-empty').hidden", "false"},
      {"system", "document.getElementById('keep-awake').checked", "false"},
      {"system", "document.querySelector('[data-open-url]').title", "\"https://example.org/\""},
      {"share", "document.getElementById('share-state').textContent", "\"stopped\""},
      {"share", "document.getElementById('share-stop').disabled", "true"},
      {"pad", "document.getElementById('pad-armed').disabled", "true"},
      {"files", "document.getElementById('files-empty').textContent",
       "\"No folders yet. Add one to browse it here.\""},
      {"files", "document.getElementById('files-up').disabled", "true"},
      {"host events",
       "['onAppResume', 'onClipChanged', 'onMenu', 'onFolderPicked', 'onSalesContact', "
       "'onShareState', 'onShareFrame'].every((name) => typeof window[name] === 'function')",
       "true"},
  };
  for (const auto& check : checks) {
    SCOPED_TRACE(check.card);
    EXPECT_EQ(call(check.expression), check.value) << check.expression;
  }
}

TEST_F(ConsolePageTest, HostEventsReachTheirCards) {
  // The comma expression makes 1 the result, whatever the handler returns.
  call("(onMenu('zin'), 1)");
  EXPECT_EQ(call("document.getElementById('menu-last').firstChild.textContent"), "\"zin\"");
  // The row shows the argument as JSON, with its quotes, and the array encodes that once more.
  EXPECT_EQ(logged("onMenu"), "[\"\\\"zin\\\"\"]");

  call("(onShareFrame(''), onShareFrame(''), 1)");
  // Two frames in a row share one log row that counts them.
  EXPECT_EQ(logged("onShareFrame"), "[\"2 frames, last 0 B JPEG\"]");
  EXPECT_EQ(text("share-count"), "\"0\"");

  call("(onSalesContact('{\"email\":\"sales@example.test\"}'), 1)");
  EXPECT_EQ(text("contact-email"), "\"sales@example.test\"");
  EXPECT_EQ(text("contact-phone"), "\"—\"");
  EXPECT_EQ(call("document.getElementById('contact-facts').hidden"), "false");
}

TEST_F(ConsolePageTest, CardsCallTheBridge) {
  // The playground starts with platform selected, which takes no arguments, hence the empty list.
  call(
      "(document.getElementById('pg-args').value = '[]', "
      "document.getElementById('pg-call').click(), 1)");
  EXPECT_EQ(text("pg-type"), "\"string\"");
  EXPECT_EQ(text("pg-value"), "\"\\\"mac\\\"\"");

  call(
      "(document.getElementById('contact-url').value = 'http://plain.example', "
      "document.getElementById('contact-go').click(), 1)");
  EXPECT_EQ(text("contact-status"),
            "\"Enter an https: address, for example https://server.example.org.\"");
}

}  // namespace
}  // namespace velto::testing
