#pragma once

// The contract of the clipboard seam, written once and run on every backend: text between the
// host and another client of the desktop, both ways, and the count of owner changes.
//
// A backend's program derives a fixture and instantiates the suite with it:
//   INSTANTIATE_TYPED_TEST_SUITE_P(Sway, ClipboardContract, SwayClipboard);
// The fixture gives:
//   Clipboard& clipboard()                          the seam under test
//   void copyElsewhere(const std::string& bytes)    another client takes the clipboard with
//                                                   these bytes as plain text
//   void clearElsewhere()                           the clipboard is left without an owner
//   std::optional<std::string> pastedElsewhere()    what another client pastes
//   static const char* gap(ClipboardCase)           nullptr, or why the backend cannot meet it
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "main_loop.h"
#include "platform/clipboard.h"

namespace velto::testing {

enum class ClipboardCase { setHere, copiedElsewhere, notUtf8, empty, noOwner, ownerChanges };

inline std::vector<std::string> clipboardTexts() {
  std::string large;
  // Far beyond one request of the display protocol: the owner hands it over in chunks.
  for (int i = 0; i < 100000; ++i) large += "Grüße 👋🏽 ";
  return {"plain text", "Grüße, 日本語 und 👩‍👩‍👧‍👦",
          "two\nlines\tand a tab\n", large};
}

template <class Fixture>
class ClipboardContract : public Fixture {
 protected:
  // Whatever changed before the case has been counted.
  void SetUp() override {
    Fixture::SetUp();
    for (std::int64_t count = -1; count != this->clipboard().changeCount();) {
      count = this->clipboard().changeCount();
      spinFor(0.3);
    }
  }
  bool skipped(ClipboardCase which) {
    reason_ = Fixture::gap(which);
    return reason_ != nullptr;
  }
  // Waits until the clipboard's owner changed from `before` on; then for a while more, so
  // that a second count would show.
  ::testing::AssertionResult changedOnceSince(std::int64_t before) {
    spinUntil([&] { return this->clipboard().changeCount() > before; }, 10);
    spinFor(0.3);
    const std::int64_t changes = this->clipboard().changeCount() - before;
    if (changes == 1) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << changes << " changes";
  }

  const char* reason_ = nullptr;
};

#define VELTO_CLIPBOARD_CASE(which) \
  if (this->skipped(which)) GTEST_SKIP() << this->reason_

TYPED_TEST_SUITE_P(ClipboardContract);

TYPED_TEST_P(ClipboardContract, TextSetHereIsWhatOthersPaste) {
  VELTO_CLIPBOARD_CASE(ClipboardCase::setHere);
  for (const std::string& text : clipboardTexts()) {
    SCOPED_TRACE(text.substr(0, 20) + "…, " + std::to_string(text.size()) + " bytes");
    this->clipboard().setText(text);
    EXPECT_EQ(this->clipboard().text(), text);
    const auto pasted = this->pastedElsewhere();
    EXPECT_TRUE(pasted == text) << (pasted ? pasted->substr(0, 40) : "nothing pasted");
  }
}

TYPED_TEST_P(ClipboardContract, TextCopiedElsewhereReadsHere) {
  VELTO_CLIPBOARD_CASE(ClipboardCase::copiedElsewhere);
  for (const std::string& text : clipboardTexts()) {
    SCOPED_TRACE(text.substr(0, 20) + "…, " + std::to_string(text.size()) + " bytes");
    const std::int64_t before = this->clipboard().changeCount();
    this->copyElsewhere(text);
    EXPECT_TRUE(this->changedOnceSince(before));
    const auto read = this->clipboard().text();
    EXPECT_TRUE(read == text) << (read ? read->substr(0, 40) : "nothing read");
  }
}

// Another client's bytes need not be UTF-8: what they stand for is read, valid.
TYPED_TEST_P(ClipboardContract, BytesThatAreNotUtf8ReadAsValidText) {
  VELTO_CLIPBOARD_CASE(ClipboardCase::notUtf8);
  const std::int64_t before = this->clipboard().changeCount();
  this->copyElsewhere(
      "a\xff"
      "b\xc3");
  ASSERT_TRUE(this->changedOnceSince(before));
  EXPECT_EQ(this->clipboard().text(), "a\uFFFDb\uFFFD");
}

TYPED_TEST_P(ClipboardContract, EmptyTextIsText) {
  VELTO_CLIPBOARD_CASE(ClipboardCase::empty);
  const std::int64_t before = this->clipboard().changeCount();
  this->copyElsewhere("");
  ASSERT_TRUE(this->changedOnceSince(before));
  EXPECT_EQ(this->clipboard().text(), "");
}

// Once the clipboard has no owner, what the host set before is gone with it.
TYPED_TEST_P(ClipboardContract, AClipboardWithoutOwnerHasNoText) {
  VELTO_CLIPBOARD_CASE(ClipboardCase::noOwner);
  std::int64_t before = this->clipboard().changeCount();
  this->clipboard().setText("ours");
  ASSERT_TRUE(this->changedOnceSince(before));
  before = this->clipboard().changeCount();
  this->clearElsewhere();
  EXPECT_TRUE(spinUntil([&] { return this->clipboard().text() == std::nullopt; }, 10))
      << *this->clipboard().text();
  EXPECT_TRUE(spinUntil([&] { return this->clipboard().changeCount() > before; }, 10));
}

// Every new owner counts once, the host itself included.
TYPED_TEST_P(ClipboardContract, EveryOwnerChangeCountsOnce) {
  VELTO_CLIPBOARD_CASE(ClipboardCase::ownerChanges);
  std::int64_t before = this->clipboard().changeCount();
  this->copyElsewhere("theirs");
  EXPECT_TRUE(this->changedOnceSince(before));
  before = this->clipboard().changeCount();
  this->clipboard().setText("ours");
  EXPECT_TRUE(this->changedOnceSince(before));
  EXPECT_EQ(this->clipboard().text(), "ours");
  before = this->clipboard().changeCount();
  this->copyElsewhere("theirs again");
  EXPECT_TRUE(this->changedOnceSince(before));
  EXPECT_EQ(this->clipboard().text(), "theirs again");
}

REGISTER_TYPED_TEST_SUITE_P(ClipboardContract, TextSetHereIsWhatOthersPaste,
                            TextCopiedElsewhereReadsHere, BytesThatAreNotUtf8ReadAsValidText,
                            EmptyTextIsText, AClipboardWithoutOwnerHasNoText,
                            EveryOwnerChangeCountsOnce);

}  // namespace velto::testing
